// The chat server program.
//
//     ChatServer [--port N] [--host ADDR] --data DIR --service HOST:PORT [--max-clients N]
//
// DIR is the web service's data folder: the server keeps its database "chat.db" there
// and proves itself to the service at HOST:PORT with the service's key file in it. The
// first line on stdout is "PORT <n>" (the port really bound, also for --port 0), once
// the server takes connections. SIGTERM and SIGINT stop it: every client is told.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chat/server/ChatServer.h"

namespace {

ChatServer* g_server = nullptr;

void OnStopSignal(int)
{
    if (g_server)
        g_server->Stop();
}

int Usage()
{
    std::fprintf(stderr, "usage: ChatServer [--port N] [--host ADDR] --data DIR --service HOST:PORT"
                         " [--max-clients N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    long port = 8000;
    long maxClients = 4000;
    std::string host = "127.0.0.1";
    std::string data;
    std::string service;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        char* end = nullptr;
        if (arg == "--port") {
            port = std::strtol(value, &end, 10);
            if (*end || port < 0 || port > 65535)
                return Usage();
        } else if (arg == "--max-clients") {
            maxClients = std::strtol(value, &end, 10);
            if (*end || maxClients < 1 || maxClients > 4095)
                return Usage();
        } else if (arg == "--host") {
            host = value;
        } else if (arg == "--data") {
            data = value;
        } else if (arg == "--service") {
            service = value;
        } else {
            return Usage();
        }
    }
    if (data.empty() || service.empty())
        return Usage();
    ChatStore store;
    if (!store.Open(data + "/chat.db"))
        return 1;
    ServiceTokenVerifier verifier(service, data + "/chat_server.key");
    ChatServer server(store, verifier);
    if (!server.Start(host, static_cast<uint16_t>(port), static_cast<unsigned>(maxClients))) {
        std::fprintf(stderr, "ChatServer: cannot listen on %s:%ld\n", host.c_str(), port);
        return 1;
    }
    g_server = &server;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::printf("PORT %u\n", server.Port());
    std::fflush(stdout);
    server.Run();
    g_server = nullptr;
    return 0;
}
