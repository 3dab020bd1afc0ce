/*
 * Runs a web service and a chat server for tests, makes accounts on them and talks to the chat
 * server from raw test clients. StartServices brings up the pair, and the chat server works in the
 * folder that holds the service's database. Web logins yield a user id and a chat token; the
 * Set...Login functions put these in process-wide login state for an ImClient, while RawChatClient
 * sends them itself. Incoming packets pass through Pump into a queue that WaitFor searches.
 * LossyRelay can stand between a client and the server and drop chosen datagrams on their way to
 * the client.
 */
#include "chat/tests/support/ChatTestSupport.h"

#include <atomic>
#include <csignal>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/MessageQueue.h"
#include "platform/tests/support/PipedChild.h"
#include "platform/tests/support/TestSupport.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"
#include "web/rpc/XmlRpc.h"

namespace ChatTest {

std::string UniqueName(const char* prefix)
{
    // The process id separates test programs running at once, the counter separates calls within
    // one. In process 4321 the third call with prefix "ann" gives "ann4321n3"; the "n" keeps 12
    // and 34 apart from 123 and 4.
    static std::atomic<int> count{0};
    return std::string(prefix) + std::to_string(::getpid()) + "n" + std::to_string(++count);
}

// The process-wide login values change only once the service has accepted the login; after a
// failure they stay as they were.
bool SetWebLogin(const WebTest::ServiceProcess& service, const std::string& gbkName,
                 const std::string& password)
{
    int id = 0;
    std::string token;
    if (!WebLogin(service, gbkName, password, id, token))
        return false;
    UserId = id;
    SetLoginTexts(gbkName, password);
    SetLoginChatToken(token);
    return true;
}

bool StartServices(WebTest::ServiceProcess& service, ChatServerProcess& chat)
{
    // The service must start first, since the chat server is given its address and its data
    // folder.
    if (!service.Start() || !chat.Start(service))
        return false;
    ServerHost = service.Host();
    XmlRpcPort = service.Port();
    // Login state outlives a single test in the same process, so what an earlier login left is
    // reset here.
    UserId = -1;
    TakeLoginChatToken();
    SetLoginChatPass(0, "");
    return true;
}

// Returns 0 when either step fails. RegisterAccount only tells that a page came back, so the login
// after it is what proves the account exists and supplies its id. The same bytes serve as the
// UTF-8 name and the GBK name, so the name should be plain ASCII.
int NewAccount(const WebTest::ServiceProcess& service, const std::string& name,
               const std::string& password)
{
    int id = 0;
    std::string token;
    if (!RegisterAccount(service, name, password) || !WebLogin(service, name, password, id, token))
        return 0;
    return id;
}

// Plays both sides of the handshake: a sends type 3, b answers with type 2. Each side waits for
// the other's message before the next step, so on success both messages have passed through the
// server. The two connections end when the function returns.
testing::AssertionResult MakeFriends(const WebTest::ServiceProcess& service, uint16_t chatPort,
                                     int aId, int bId, const std::string& password)
{
    using namespace PeerMessages;
    // Matches on type and sender, so an unrelated chat message stays queued instead of being taken
    // for the expected one.
    const auto from = [](uint8_t type, int sender) {
        return [type, sender](Platform::BitStream& in) {
            ChatFromServer message;
            return ReadChatFromServer(in, message) && message.type == type &&
                   message.sender == static_cast<uint32_t>(sender);
        };
    };
    RawChatClient first, second;
    if (!first.LogIn(chatPort, service, aId, password) ||
        !second.LogIn(chatPort, service, bId, password))
        return testing::AssertionFailure() << "the friends-to-be did not log in";
    // The explicit length 3 keeps the closing zero byte in the body; without it the string would
    // end after "hi".
    if (!first.SendChat(bId, 3, std::string("hi\0", 3)) || !second.WaitFor(ID_CHAT_MESSAGE, from(3, aId)))
        return testing::AssertionFailure() << "the friend request did not come through";
    if (!second.SendChat(aId, 2, std::string("ok\0", 3)) || !first.WaitFor(ID_CHAT_MESSAGE, from(2, bId)))
        return testing::AssertionFailure() << "the acceptance did not come through";
    return testing::AssertionSuccess();
}

// A failure is reported without ending the test, and the caller then gets 0 as the id.
int ServicesTest::Account(const std::string& name)
{
    const int id = NewAccount(service, name, kPassword);
    EXPECT_NE(id, 0) << name;
    return id;
}

void ServicesTest::WebLogIn(const std::string& name)
{
    ASSERT_TRUE(SetWebLogin(service, name, kPassword)) << name;
}

bool ServicesTest::RawLogIn(RawChatClient& raw, int id)
{
    return raw.LogIn(chat.Port(), service, id, kPassword);
}

void ServicesTest::MakeFriends(int aId, int bId)
{
    ASSERT_TRUE(ChatTest::MakeFriends(service, chat.Port(), aId, bId, kPassword));
}

// The calling thread becomes the client's window thread. The client is handed the address of
// windows, so the caller keeps that object alive as long as the client.
std::unique_ptr<ImClient> ServicesTest::NewClient(IChatLoginSource& source, IImWindows& windows)
{
    auto client = std::make_unique<ImClient>(source);
    client->SetServer("127.0.0.1", chat.Port());
    client->SetWindowThread(Platform::GetCurrentThreadId());
    client->SetWindows(&windows);
    return client;
}

void ServicesTest::ChatLogIn(ImClient& client, const std::string& name)
{
    WebLogIn(name);
    // A failed ASSERT inside WebLogIn returns from WebLogIn only, so the failure has to be checked
    // here before going on.
    if (HasFatalFailure())
        return;
    // Counting from the present value lets one client log in repeatedly: after one login, the wait
    // ends at two and not at once.
    const int before = client.Logins();
    client.LoginChatServer(0);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return client.Logins() == before + 1; },
                                        std::chrono::seconds(30)))
        << name;
}

using namespace std::chrono_literals;
using namespace PeerMessages;

namespace {

// libcurl may deliver one answer in several pieces, so each is appended. Returning anything other
// than the number of bytes given would make it abort the transfer.
size_t KeepReply(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Percent-encodes a form value so that its own separators do not split the form: "a&b" becomes
// "a%26b". The buffer belongs to libcurl and is released with curl_free after the copy.
std::string Escaped(CURL* curl, const std::string& text)
{
    char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

// Posts the form `body` to the service's page `path` through `curl`, which it cleans
// up, and keeps the answer in `reply`; true for a 200 answer.
bool PostForm(CURL* curl, const WebTest::ServiceProcess& service, const std::string& path,
              const std::string& body, std::string& reply)
{
    const std::string url = "http://" + service.Host() + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // libcurl keeps this pointer without copying the text, so body must stay unchanged until the
    // transfer has ended.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which would not suit a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    long status = 0;
    const bool done = curl_easy_perform(curl) == CURLE_OK;
    // The status must be read before the cleanup frees the handle. It stays 0 when no answer came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return done && status == 200;
}

} // namespace

ChatServerProcess::~ChatServerProcess()
{
    Stop();
}

// Returns true only after the server has printed its port, so a caller can connect at once. The
// port is taken from that line and not from the argument: "PORT 40123" makes m_port 40123.
bool ChatServerProcess::Start(const WebTest::ServiceProcess& service, uint16_t port,
                              const std::vector<std::string>& extra)
{
    const std::string data = service.Database().parent_path().string();
    const std::string log = data + "/chat_server.log";
    m_log = log;
    std::vector<std::string> argv = {HABIRO_CHAT_SERVER, "--port", std::to_string(port),
                                     "--data",           data,     "--service",
                                     service.Host()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    m_stdout = TestSupport::SpawnWithOutputPipe(argv, log, m_pid);
    if (m_stdout < 0) {
        ADD_FAILURE() << "the chat server did not start";
        return false;
    }
    const std::string first = TestSupport::ReadLineBefore(m_stdout, std::chrono::steady_clock::now() + 30s);
    int bound = 0;
    if (std::sscanf(first.c_str(), "PORT %d", &bound) != 1 || bound <= 0) {
        // Whether it ended or is still on its way, and where it stands then.
        int status = 0;
        std::string fate = "still running";
        // WNOHANG keeps a server that hangs from blocking the test: waitpid then returns 0 and the
        // stacks of its threads are printed instead.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            fate = WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                     : "ended by signal " + std::to_string(WTERMSIG(status));
            // The child has been reaped and its process id may be given to another process, so it
            // must not be signalled or waited for later.
            m_pid = -1;
        } else {
            TestSupport::PrintThreadStacks(m_pid);
        }
        ADD_FAILURE() << "first line of the chat server: '" << first << "' (" << fate
                      << "); its log " << log << ":\n"
                      << Log();
        return false;
    }
    m_port = static_cast<uint16_t>(bound);
    return true;
}

// SIGTERM lets the server end in its own way, with up to 30 seconds for it; Kill leaves it no such
// chance.
void ChatServerProcess::Stop()
{
    TestSupport::EndWithOutputPipe(m_pid, m_stdout, SIGTERM, 30s);
}

void ChatServerProcess::Kill()
{
    TestSupport::EndWithOutputPipe(m_pid, m_stdout, SIGKILL, 0s);
}

std::string ChatServerProcess::Log() const
{
    return TestSupport::ReadFile(m_log);
}

// True means that the page answered with status 200, not that the account was made. PostForm
// releases the curl handle.
bool RegisterAccount(const WebTest::ServiceProcess& service, const std::string& utf8Name,
                     const std::string& password)
{
    CURL* curl = curl_easy_init();
    const std::string body = "user_name=" + Escaped(curl, utf8Name) +
                             "&password=" + Escaped(curl, password) +
                             "&password2=" + Escaped(curl, password);
    std::string reply;
    return PostForm(curl, service, "/pub/user/register.action", body, reply);
}

// Succeeds only if SIGN is 1 and both the id and the token are present. The checks run in order,
// so userId may already be set when a missing token makes the result false.
bool WebLogin(const WebTest::ServiceProcess& service, const std::string& gbkName,
              const std::string& password, int& userId, std::string& token)
{
    WebRpc::Struct reply;
    std::string error;
    const std::string url = WebRpc::EndpointUrl(service.Host(), service.Port(), "/xmlrpc");
    int sign = 0;
    return WebRpc::Call(url, "SoftAPI.login", {gbkName, password}, reply, error) &&
           WebRpc::GetInt(reply, "SIGN", sign) && sign == 1 &&
           WebRpc::GetInt(reply, "USER_ID", userId) &&
           WebRpc::GetString(reply, "CHAT_TOKEN", token);
}

namespace {

// The value of the page's hidden field with this id ("" when it has none).
std::string FieldValue(const std::string& page, const std::string& id)
{
    const std::string head = "id=\"" + id + "\"";
    const std::size_t at = page.find(head);
    if (at == std::string::npos)
        return {};
    // The search stops at the end of this tag, so a field without a value does not pick up that of
    // a later one. The value attribute has to follow the id: in id="user_id" value="42"> the text
    // starts 7 characters past the match and gives 42.
    const std::size_t end = page.find('>', at);
    const std::size_t value = page.find("value=\"", at);
    if (value == std::string::npos || value > end)
        return {};
    const std::size_t start = value + 7;
    return page.substr(start, page.find('"', start) - start);
}

} // namespace

bool SetPageLogin(const WebTest::ServiceProcess& service, const std::string& asciiName,
                  const std::string& password)
{
    CURL* curl = curl_easy_init();
    const std::string body =
        "user_name=" + Escaped(curl, asciiName) + "&password=" + Escaped(curl, password);
    std::string page;
    const bool done = PostForm(curl, service, "/pub/user/login.action", body, page);
    // A missing field gives "", which atoi turns into 0, so the check below rejects it together
    // with a failed post.
    const int id = std::atoi(FieldValue(page, "user_id").c_str());
    const std::string token = FieldValue(page, "chat_token");
    if (!done || id <= 0 || token.empty())
        return false;
    UserId = id;
    // Unlike SetWebLogin, this leaves the password text empty and hands over the page's chat pass
    // instead.
    SetLoginTexts(asciiName, "");
    SetLoginChatToken(token);
    SetLoginChatPass(id, FieldValue(page, "chat_pass"));
    return true;
}

// Returns an empty string when the call fails or its reply has no token.
std::string FreshToken(const WebTest::ServiceProcess& service, int userId,
                       const std::string& password)
{
    WebRpc::Struct reply;
    std::string error, token;
    const std::string url = WebRpc::EndpointUrl(service.Host(), service.Port(), "/xmlrpc");
    if (WebRpc::Call(url, "SoftAPI.chatToken", {userId, password}, reply, error))
        WebRpc::GetString(reply, "CHAT_TOKEN", token);
    return token;
}

// Without ownThread, m_servicer drives the peer through WaitForPackets, which lets StopAnswering
// silence the client while its connection is still open.
RawChatClient::RawChatClient(bool ownThread)
{
    peer.Startup(4, ownThread ? 10 : -1, 0);
    peer.SetMaximumIncomingConnections(0);
    if (!ownThread) {
        // Set before the thread starts; otherwise its loop could see false and end at once.
        m_servicing = true;
        m_servicer = std::thread([this] {
            while (m_servicing)
                peer.WaitForPackets(5);
        });
    }
}

RawChatClient::~RawChatClient()
{
    Close();
}

// Can be called repeatedly, and does nothing for a client made with ownThread. A later WaitFor
// services the peer again from the calling thread.
void RawChatClient::StopAnswering()
{
    m_servicing = false;
    if (m_servicer.joinable())
        m_servicer.join();
}

void RawChatClient::Close()
{
    // The servicing thread has to be gone before the peer it uses is shut down.
    StopAnswering();
    peer.Shutdown(100);
}

void RawChatClient::Pump()
{
    while (Platform::Packet* packet = peer.Receive()) {
        // Keeps the first byte of each packet in order of arrival, with 255 for an empty one.
        // WaitFor takes messages out of m_received but leaves this record alone.
        arrivals.push_back(packet->length ? packet->data[0] : uint8_t(255));
        m_received.emplace_back(packet->systemAddress,
                                std::string(reinterpret_cast<const char*>(packet->data),
                                            packet->length));
        peer.DeallocatePacket(packet);
    }
}

// Fills in server, which Send and Login use as their destination, so this comes before them.
bool RawChatClient::Connect(uint16_t port)
{
    if (!Platform::CPeer::Resolve("127.0.0.1", port, server) || !peer.Connect("127.0.0.1", port))
        return false;
    return WaitFor(Platform::ID_CONNECTION_REQUEST_ACCEPTED,
                   [](Platform::BitStream&) { return true; });
}

int RawChatClient::Login(uint32_t uin, const std::string& token)
{
    Platform::BitStream out;
    WriteLogin(out, PeerMessages::Login{uin, token, peer.GetInternalID(server), false});
    if (!Send(out, ParametersOf(ID_USER_LOGIN)))
        return 255;
    // 255 stands for no usable reply, whether sending failed or the wait ran out; LogIn counts
    // only 0 as success.
    int result = 255;
    WaitFor(ID_USER_LOGIN, [&](Platform::BitStream& in) {
        LoginReply reply;
        bool fits = false;
        if (!ReadLoginReply(in, reply, fits))
            return false;
        result = reply.result;
        return true;
    });
    return result;
}

bool RawChatClient::Send(const Platform::BitStream& stream, SendParameters send)
{
    return peer.Send(&stream, send.priority, send.reliability, send.channel, server, false);
}

bool RawChatClient::LogIn(uint16_t port, const WebTest::ServiceProcess& service, int id,
                          const std::string& password)
{
    return Connect(port) &&
           Login(static_cast<uint32_t>(id), FreshToken(service, id, password)) == 0;
}

uint32_t RawChatClient::LogInAsGuest(uint16_t port, const WebTest::ServiceProcess& service)
{
    WebRpc::Struct reply;
    std::string error, token;
    int id = 0;
    const std::string url = WebRpc::EndpointUrl(service.Host(), service.Port(), "/xmlrpc");
    // User id -1 with an empty password asks for a guest token; the service chooses the id, which
    // comes back in the reply. 0 is returned when any step fails.
    if (!WebRpc::Call(url, "SoftAPI.chatToken", {-1, std::string()}, reply, error) ||
        !WebRpc::GetInt(reply, "USER_ID", id) || !WebRpc::GetString(reply, "CHAT_TOKEN", token))
        return 0;
    const uint32_t uin = static_cast<uint32_t>(id);
    return Connect(port) && Login(uin, token) == 0 ? uin : 0;
}

bool RawChatClient::SendChat(int to, uint8_t type, const std::string& body)
{
    Platform::BitStream out;
    WriteChatToServer(out, {static_cast<uint32_t>(to), type, body});
    return Send(out, ParametersOf(ID_CHAT_MESSAGE));
}

bool RawChatClient::SendTo(const Platform::BitStream& stream, SendParameters send,
                           const Platform::SystemAddress& to)
{
    return peer.Send(&stream, send.priority, send.reliability, send.channel, to, false);
}

// Looks through the queue from the oldest message and removes only the one that matches, so tests
// may wait for messages in another order than they came. Messages that do not match are offered
// again on each pass, so match may see the same one several times and should store results only
// when it returns true.
bool RawChatClient::WaitFor(uint8_t id, const std::function<bool(Platform::BitStream&)>& match,
                            std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Pump();
        for (auto it = m_received.begin(); it != m_received.end(); ++it) {
            const std::string& bytes = it->second;
            if (bytes.empty() || static_cast<uint8_t>(bytes[0]) != id)
                continue;
            // A new stream for each attempt starts reading at the front again; the id byte,
            // already compared, is skipped.
            Platform::BitStream in(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size());
            in.IgnoreBits(8);
            if (match(in)) {
                lastFrom = it->first;
                m_received.erase(it);
                return true;
            }
        }
        // Checked after the search, so even a zero timeout takes a message that has already
        // arrived.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        peer.WaitForPackets(50);
    }
}

namespace {

// The port stays 0 in the zeroed address, so the system picks a free one, which Port can read
// back.
int BoundLoopbackSocket()
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return s;
}

} // namespace

// drop is asked only about datagrams from the server; those from the client pass on unexamined.
// With once, the first match is dropped and later ones go through.
LossyRelay::LossyRelay(uint16_t serverPort, std::function<bool(const std::string&)> drop, bool once)
    : m_drop(std::move(drop)), m_once(once), m_serverPort(serverPort)
{
    m_client = BoundLoopbackSocket();
    m_server = BoundLoopbackSocket();
    m_thread = std::thread([this] { Run(); });
}

LossyRelay::~LossyRelay()
{
    // Run notices the flag within about 50 ms, when its poll times out. The sockets are closed
    // only after the join, since the thread uses them until then.
    m_running = false;
    m_thread.join();
    ::close(m_client);
    ::close(m_server);
}

uint16_t LossyRelay::Port() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(m_client, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void LossyRelay::Run()
{
    sockaddr_in serverAddress{};
    serverAddress.sin_family = AF_INET;
    serverAddress.sin_port = htons(m_serverPort);
    serverAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Holds the address of the latest sender, so the relay serves one client at a time. Until a
    // client has sent something, there is nowhere to deliver the server's datagrams.
    sockaddr_in clientAddress{};
    bool haveClient = false;
    std::vector<char> buffer(65536);
    while (m_running) {
        pollfd ready[2] = {{m_client, POLLIN, 0}, {m_server, POLLIN, 0}};
        if (::poll(ready, 2, 50) <= 0)
            continue;
        if (ready[0].revents & POLLIN) {
            socklen_t length = sizeof clientAddress;
            const ssize_t n = ::recvfrom(m_client, buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&clientAddress), &length);
            haveClient = true;
            if (n > 0)
                ::sendto(m_server, buffer.data(), static_cast<size_t>(n), 0,
                         reinterpret_cast<const sockaddr*>(&serverAddress), sizeof serverAddress);
        }
        if (ready[1].revents & POLLIN) {
            const ssize_t n = ::recv(m_server, buffer.data(), buffer.size(), 0);
            if (n <= 0 || !haveClient)
                continue;
            // Once a single drop has been made, m_drop is no longer called, so a predicate that
            // counts its calls stops counting there.
            if ((!m_once || !m_dropped) && m_drop(std::string(buffer.data(), static_cast<size_t>(n)))) {
                m_dropped = true;
                continue;
            }
            ::sendto(m_client, buffer.data(), static_cast<size_t>(n), 0,
                     reinterpret_cast<const sockaddr*>(&clientAddress), sizeof clientAddress);
        }
    }
}

} // namespace ChatTest
