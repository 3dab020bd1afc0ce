#pragma once
// The XML-RPC exchange with the design service: our own writer of the request (the
// service takes GBK bytes in its strings, which XML-RPC libraries refuse), the transfer
// with libcurl, and a reply parser on a real XML parser.
//
// Any thread; every call builds its own transfer and keeps nothing.
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace WebRpc {

// A parameter or a reply member: int, double or string (GBK bytes, as on the wire).
using Value = std::variant<int, double, std::string>;
using Struct = std::map<std::string, Value>;

// The request body: <methodCall> with `method` and `params` in order. Strings keep their
// bytes; only '&', '<' and '>' are escaped. No encoding declaration (the service reads
// the body as GBK).
std::string WriteCall(const std::string& method, const std::vector<Value>& params);

// Reads a <methodResponse> whose one parameter is a struct. False, `error` saying why,
// for anything else: a fault, no struct, XML that does not parse, a member value of a
// type other than int/i4, double or string. A value without a type element is a string.
bool ParseReply(const std::string& body, Struct& reply, std::string& error);

// The endpoint: `host` (ServerHost: may carry a scheme and ":port"; without a port
// `port` is used) and the path.
std::string EndpointUrl(const std::string& host, int port, const std::string& path);

// Posts the call to `url` and parses the reply, within `timeoutSeconds` for the whole
// exchange. False, with `error`, when there is no parsed struct reply (no connection, an
// HTTP error, a time-out, a reply that does not parse).
bool Call(const std::string& url, const std::string& method, const std::vector<Value>& params,
          Struct& reply, std::string& error, double timeoutSeconds = 60.0);

// Members as the callers read them: the value when it is there with the expected type;
// a missing member reads as 0 or "". False when the member has another type.
bool GetInt(const Struct& reply, const std::string& name, int& value);
bool GetString(const Struct& reply, const std::string& name, std::string& value);

} // namespace WebRpc
