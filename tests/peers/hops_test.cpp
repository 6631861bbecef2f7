// Redirects that lead nowhere, elsewhere or in circles, and the cookies that they bring.
#include "peers.h"

namespace
{

using namespace Peers;

constexpr uint32_t URL = TNX_ERR_URL_MALFORMED;

TEST(HopPeers, Targets)
{
    const auto bad = [](std::string name, const std::string &to, std::vector<uint32_t> codes) {
        std::string told = codes == std::vector<uint32_t>{URL} ? "redirect" : "";
        return Row{std::move(name), {To(to)}, std::move(codes), std::move(told), EITHER};
    };
    const auto good = [](std::string name, const std::string &to) {
        return Row{std::move(name), {To(to)}, {}, "abc", EITHER};
    };
    const auto stays = [](std::string name, const std::string &answer, int32_t status) {
        return Row{std::move(name), {answer}, {}, "", EITHER, status};
    };
    const std::string port = std::to_string(Peer().Port());
    std::vector<Row> rows = {
        good("relative", "bytes?n=3"),
        good("upwards beyond the root", "../../../../bytes?n=3"),
        good("without a scheme", "//127.0.0.1:" + port + "/bytes?n=3"),
        good("a scheme in capitals", "HTTP://127.0.0.1:" + port + "/bytes?n=3"),
        good("user and password", "http://user:password@127.0.0.1:" + port + "/bytes?n=3"),
        good("an encoded path", "/%62ytes?n=3"),
        good("blanks around", "  /bytes?n=3  "),
        good("a fragment", "/bytes?n=3#x"),
        good("two locations", "/bytes?n=3\r\nLocation: /bytes?n=3"),
        stays("an empty location", To(""), 302),
        stays("no location", Moved("X: y"), 302),
        stays("304 with a location", To("/bytes?n=3", 304), 304),
        stays("200 with a location", To("/bytes?n=3", 200), 200),
        stays("201 with a location", To("/bytes?n=3", 201), 201),
        bad("no host", "http://", {URL}),
        bad("no host but a path", "http:///bytes", {URL, TNX_ERR_RESOLVE_HOST}),
        bad("a port above 65535", "http://127.0.0.1:65536/", {URL}),
        bad("a port below zero", "http://127.0.0.1:-1/", {URL}),
        bad("a port of letters", "http://127.0.0.1:x/", {URL}),
        bad("two ports", "http://127.0.0.1:80:80/", {URL}),
        bad("port 0", "http://127.0.0.1:0/", {URL, TNX_ERR_CONNECT}),
        bad("an address that does not close", "http://[::1/", {URL}),
        bad("an address of 5 numbers", "http://1.2.3.4.5/", {URL, TNX_ERR_RESOLVE_HOST}),
        bad("a host of 300 letters", "http://" + std::string(300, 'x') + "/",
            {URL, TNX_ERR_RESOLVE_HOST}),
        bad("a host with a blank", "http://127.0.0.1 x/", {URL}),
        bad("a host with %00", "http://127.0.0.1%00.test/", {URL}),
        bad("a host with an encoded slash", "http://127.0.0.1%2fx/", {URL}),
        bad("a host with 8 bits", "http://\xff\xfe/", {URL, TNX_ERR_RESOLVE_HOST}),
        bad("a scheme alone", "http:", {URL, TNX_OK}),
        bad("a closed port", "http://127.0.0.1:1/", {TNX_ERR_CONNECT}),
        {"a location of 90 KB", {To("/bytes?n=3&" + std::string(90000, 'x'))}, {}, "abc", EITHER},
    };
    for (const char *to :
         {"ftp://127.0.0.1/", "file:///etc/hosts", "gopher://127.0.0.1/x", "dict://127.0.0.1/d",
          "ldap://127.0.0.1/", "smb://127.0.0.1/x", "telnet://127.0.0.1/", "javascript:alert(1)",
          "data:text/plain,x", "mailto:x@y.test", "ws://127.0.0.1/", "about:blank"}) {
        rows.push_back(bad(std::string("to ") + to, to, {TNX_ERR_UNSUPPORTED_SCHEME, URL}));
        rows.back().told = std::string(to).substr(0, std::string(to).find(':'));
    }
    for (const int status : {301, 302, 303, 307, 308}) {
        rows.push_back({"a loop of " + std::to_string(status),
                        {To("/played", status)},
                        {TNX_ERR_TOO_MANY_REDIRECTS},
                        "50",
                        EITHER});
    }
    rows.push_back({"a loop with another query each time",
                    {To("?" + std::string(100, 'x'))},
                    {TNX_ERR_TOO_MANY_REDIRECTS},
                    "50",
                    EITHER});
    rows.push_back({"a loop that ends each connection",
                    {Play(Moved("Connection: close\r\nLocation: /played")).Close()},
                    {TNX_ERR_TOO_MANY_REDIRECTS},
                    "50",
                    EITHER});
    rows.push_back(
        {"a target and a body that is cut",
         {Play("HTTP/1.1 302 x\r\nLocation: /bytes?n=3\r\nContent-Length: 9\r\n\r\nabc").Close()},
         {},
         "abc",
         EITHER});
    rows.push_back(
        {"a target and a bad length",
         {Play("HTTP/1.1 302 x\r\nLocation: /bytes?n=3\r\nContent-Length: x\r\n\r\nabc").Close()},
         {TNX_ERR_WEIRD_REPLY},
         "ength",
         EITHER});
    rows.push_back(
        {"a target and chunks behind which more stands",
         {"HTTP/1.1 302 x\r\nLocation: /bytes?n=3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
          Ok("Content-Length: 7", "unasked")},
         {},
         "abc",
         EITHER});
    rows.push_back({"a target and a damaged coding",
                    {"HTTP/1.1 302 x\r\nLocation: /bytes?n=3\r\nContent-Encoding: "
                     "gzip\r\nContent-Length: 5\r\n\r\nabcde"},
                    {},
                    "abc",
                    EITHER});
    rows.push_back(
        {"a target and a body without end",
         {Play("HTTP/1.1 302 x\r\nLocation: /bytes?n=3\r\n\r\n").Repeat(std::string(65536, 'x'))},
         {},
         "abc",
         EITHER});
    Check(rows);
}

// Which cookies the next hop is shown; the peer and the next hop are on the same host.
TEST(HopPeers, Cookies)
{
    struct Case {
        std::string name;
        std::string cookie;
        std::string sent;
    };
    const std::string big(3000, 'x');
    const std::vector<Case> cases = {
        {"a cookie", "a=b", "a=b"},
        {"cookie of the host", "a=b; Domain=127.0.0.1", "a=b"},
        {"cookie of a suffix", "a=b; Domain=0.0.1", ""},
        {"cookie of a suffix with a dot", "a=b; Domain=.0.0.1", ""},
        {"cookie of a last label", "a=b; Domain=1", ""},
        {"cookie of com", "a=b; Domain=com", ""},
        {"cookie of another host", "a=b; Domain=other.test", ""},
        {"cookie of a longer host", "a=b; Domain=x127.0.0.1", ""},
        {"cookie of a path", "a=b; Path=/cookie", "a=b"},
        {"cookie of another path", "a=b; Path=/other", ""},
        {"cookie of half a path", "a=b; Path=/cook", ""},
        {"cookie of a bad path", "a=b; Path=cookie", "a=b"},
        {"cookie that is secure", "a=b; Secure", ""},
        {"cookie __Secure-", "__Secure-a=b", ""},
        {"cookie __Host-", "__Host-a=b; Secure; Path=/", ""},
        {"cookie __host- in small letters", "__host-a=b", ""},
        {"cookie gone", "a=b; Max-Age=0", ""},
        {"cookie gone long ago", "a=b; Expires=Thu, 01 Jan 1970 00:00:00 GMT", ""},
        {"cookie of an age beyond numbers", "a=b; Max-Age=99999999999999999999999", "a=b"},
        {"cookie of an age that is none", "a=b; Max-Age=x", "a=b"},
        {"cookie of a date that is none", "a=b; Expires=Sun, 99 Foo 0000 99:99:99", "a=b"},
        {"cookie without a name", "=b", ""},
        {"cookie without =", "nothing", ""},
        {"cookie of nothing", "", ""},
        {"cookie with a tab", "a=b\tc", "a=b\tc"},
        {"cookie with a control character", "a=b\x01", ""},
        {"cookie with 8 bits", "a=\xff", "a=\xff"},
        {"cookie with quotes", "a=\"b c\"", "a=\"b c\""},
        {"cookie that tries another", "a=b, c=d", "a=b, c=d"},
        {"cookie of 10 KB", "a=" + std::string(10000, 'x'), ""},
        {"cookie of 1000 attributes", "a=b" + Times(1000, "; x=y"), "a=b"},
        {"cookie twice", "a=b\r\nSet-Cookie: a=c", "a=c"},
        {"cookie folded", "a=b\r\n ; Path=/other", ""},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        Check({{one.name,
                {Moved("Location: /cookie\r\nSet-Cookie: " + one.cookie)},
                {},
                "no such route",
                EITHER,
                404,
                "GET",
                {},
                false,
                false,
                {},
                one.sent}});
    }
    std::string bomb = "Location: /cookie";
    for (int i = 0; i < 3000; ++i) {
        bomb += "\r\nSet-Cookie: a" + std::to_string(i) + "=" + std::string(60, 'x');
    }
    Check({{"3000 cookies", {Moved(bomb)}, {}, "no such route", EITHER, 404}});
}

} // namespace
