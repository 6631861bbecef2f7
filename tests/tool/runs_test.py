"""What the tool prints, and how its runs end."""

import json
import os
import signal
import subprocess
import unittest

from tool_case import TIMEOUT, TOOL, ToolCase


UNFINISHED = b"HTTP/1.1 404 Reason\r\nContent-Length: 9\r\n\r\n"


class RunsTest(ToolCase):
    # What is printed.

    def test_output(self):
        head = b"HTTP/1.1 200 OK\r\nContent-Length: 6\r\nX-One: 1\r\n\r\n"
        moved = b"HTTP/1.1 302 Found\r\nContent-Length: 6\r\nLocation: /x\r\n\r\n"
        # arguments, path, standard output
        cases = [
            ([], "/", b"hello\n"),
            (["-o", "-"], "/", b"hello\n"),
            (["-i"], "/", head + b"hello\n"),
            (["-I"], "/", head),
            (
                ["-i"],
                "/interim",
                b"HTTP/1.1 102 Processing\r\n\r\n"
                b"HTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n"
                b"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nhello\n",
            ),
            (["-D", "-"], "/", head + b"hello\n"),
            ([], "/to/x", b"moved\n"),
            (["-L"], "/to/x", b"hello\n"),
            (["-iL"], "/to/x", moved + head + b"hello\n"),
            ([], "/chunked", b"abcde"),
            ([], "/big", bytes(range(256)) * 4096 * 3),
            (
                ["-w", "%{http_code} %{size_download} %{num_redirects}\\n"],
                "/to/x",
                b"moved\n302 6 0\n",
            ),
            (
                ["-Lw", "%{url_effective} %{num_redirects}"],
                "/to/x",
                b"hello\n" + self.url("/x 1").encode(),
            ),
            (["-w", "%{redirect_url}"], "/to/x", b"moved\n" + self.url("/x").encode()),
            (["-w", "%{stderr}oops"], "/", b"hello\n"),
            (
                ["-w", "%{http_version} %header{x-one} %{header{X-One}} %{header_json}"],
                "/",
                b'hello\n1.1 1 1 {"content-length":["6"],"x-one":["1"]}',
            ),
            (
                ["-w", "%{remote_ip} %{remote_port} %{local_ip} %{ssl_verify_result}"],
                "/",
                f"hello\n127.0.0.1 {self.server.port} 127.0.0.1 0".encode(),
            ),
            (
                ["-d", "a", "-w", "%{method}%{urlnum}", "--rate", "1000/s", self.url("/echo"), "--next"],
                "/[1-2]",
                b"aPOST0hello\nhello\n",
            ),
        ]
        for arguments, path, output in cases:
            with self.subTest(arguments=arguments, path=path):
                result = self.run_tool(*arguments, self.url(path))
                self.assertEqual(result.stdout, output)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"oops" if "%{stderr}oops" in arguments else b"")

    def test_looks(self):
        data = b'{"a":[1,"b"]}'
        laid = b'{\n  "a": [\n    1,\n    "b"\n  ]\n}\n'
        blue, green, cyan, end = (b"\x1b[%dm" % code for code in (34, 32, 36, 0))
        colored = laid.replace(b'"a"', blue + b'"a"' + end).replace(b"1", cyan + b"1" + end)
        colored = colored.replace(b'"b"', green + b'"b"' + end)
        self.write("big", b'["' + b"x" * (10 << 20) + b'"]')
        # arguments, what is sent, what is shown
        cases = [
            (["--pretty", "always"], data, colored),
            (["--pretty", "always", "--no-color"], data, laid),
            (["--pretty", "always", "--no-color", "-ZfL"], data, laid),
            ([], data, data),
            (["--pretty", "never"], data, data),
            (["--pretty", "always"], data + b",", data + b","),
            (["--pretty", "always", "-o", "file"], data, b""),
            (["--pretty", "always"], b"@big", self.read("big")),
        ]
        for arguments, sent, shown in cases:
            with self.subTest(arguments=arguments, sent=sent):
                result = self.run_tool("-sd", sent, *arguments, self.url("/json"))
                self.assertEqual(result.stdout, shown)
        self.assertEqual(self.read("file"), data)
        terminal = ["-sid", data, self.url("/json")]
        shown = self.run_on_terminal(*terminal)
        self.assertTrue(shown.startswith(b"HTTP/1.1 " + green + b"200 OK" + end), shown)
        self.assertIn(cyan + b"Content-Type" + end + b": application", shown)
        self.assertTrue(shown.endswith(b"\n\n" + colored), shown)
        self.assertTrue(self.run_on_terminal(*terminal, NO_COLOR="1").endswith(b"\n\n" + laid))
        self.assertIn(b"> " + cyan + b"Host" + end, self.run_on_terminal("-v", self.url("/")))

    def test_files(self):
        self.run_tool("-O", "-o", "second", self.url("/a/first?q"), self.url("/b"), "-D", "heads")
        self.assertEqual(self.read("first"), b"hello\n")
        self.assertEqual(self.read("second"), b"hello\n")
        self.assertEqual(self.read("heads").count(b"HTTP/1.1 200 OK"), 2)
        self.run_tool("--create-dirs", "--output-dir", "x/y", "-i", "-o", "z", self.url("/"))
        self.assertTrue(self.read("x/y/z").endswith(b"\r\n\r\nhello\n"))
        nowhere = self.run_tool("-o", "no/such/folder", self.url("/"))
        self.assertEqual((nowhere.returncode, nowhere.stdout), (23, b""))
        self.assertEqual(self.run_tool("-O", self.url("/")).returncode, 23)

    def test_cookies_are_kept(self):
        twice = [self.url("/cookies"), self.url("/echo")]
        for arguments, sent in [([], None), (["-b", ""], "a=1"), (["-c", "jar"], "a=1")]:
            self.run_tool("-s", *arguments, *twice)
            self.assertEqual(self.server.take()[1].field("cookie"), sent)
        self.assertIn(b"127.0.0.1\tFALSE\t/\tFALSE\t", self.read("jar"))
        shown = self.run_tool("-s", "-b", "jar", "-c", "-", self.url("/")).stdout
        self.assertTrue(shown.startswith(b"hello\n#") and shown.endswith(b"\ta\t1\n"), shown)

    def test_names_and_times_of_files(self):
        named = ["-sOJR", "--output-dir", "x", "--create-dirs", self.url("/named")]
        self.assertEqual(self.run_tool(*named, "-w", "%{filename_effective}").stdout, b"x/name")
        self.assertEqual(self.read("x/name"), b"hello\n")
        self.assertEqual((self.folder / "x/name").stat().st_mtime, 784111777)
        self.assertEqual(self.run_tool(*named).returncode, 23)  # it is there already
        self.run_tool("-s", "-o", "f#1-#2", self.url("/{a,b}/[1-2]"))
        self.assertEqual(
            sorted(file.name for file in self.folder.glob("f*")), ["fa-1", "fa-2", "fb-1", "fb-2"]
        )
        self.assertEqual(self.run_tool(self.url("/{a")).returncode, 3)
        self.server.take()
        self.assertEqual(self.run_tool("-g", self.url("/{a")).returncode, 0)
        self.assertEqual(self.server.take()[0].path, "/{a")

    def test_files_stay_where_nothing_is_to_be_written(self):
        self.write("f", b"before")
        self.run_tool("-R", "-o", "x/name", "--create-dirs", self.url("/named"))
        retry = ["--retry", "1", "--retry-delay", "0"]
        for arguments, path, status in [
            (["-f"], "/status/404", 22),
            (["-fi"], "/status/404", 22),
            (["-f", *retry], "/status/503", 22),
            (["-fZ", "-o", "other", self.url("/status/404"), self.url("/")], "/x", 22),
            (["-f", "-C", "3"], "/status/404", 22),
            (["-z", "1994-11-06 08:49:37"], "/old", 0),
            (["-z", "x/name"], "/old", 0),
            (["--remove-on-error", "-f"], "/status/404", 22),
            ([*retry, "--retry-all-errors"], "/drop", 52),
        ]:
            with self.subTest(arguments):
                result = self.run_tool("-s", "-o", "f", *arguments, self.url(path))
                self.assertEqual((result.returncode, self.read("f")), (status, b"before"))
        self.run_tool("-f", "-o", "f", self.url("/"))
        self.assertEqual(self.read("f"), b"hello\n")
        self.run_tool("--remove-on-error", "-o", "f", self.url("/cut"))
        self.assertFalse((self.folder / "f").exists())

    def test_resumed_downloads(self):
        # what is there, exit status, what is there then
        for before, status, after in [
            (b"0123", 0, b"0123456789"),
            (b"", 0, b"0123456789"),
            (b"0123456789", 0, b"0123456789"),
        ]:
            with self.subTest(before):
                self.write("f", before)
                result = self.run_tool("-s", "-C", "-", "-o", "f", self.url("/range"))
                self.assertEqual(
                    (result.returncode, self.read("f")), (status, after), result.stderr
                )
        for path in ("/", "/wrong-range"):  # no ranges, and not the one that was asked for
            with self.subTest(path):
                self.write("f", b"0123")
                result = self.run_tool("-C", "-", "-o", "f", self.url(path))
                self.assertEqual((result.returncode, self.read("f")), (33, b"0123"))

    def test_verbose(self):
        result = self.run_tool("-v", self.url("/"))
        self.assertEqual(result.stdout, b"hello\n")
        lines = result.stderr.decode().split("\n")
        for line in [
            "> GET / HTTP/1.1",
            f"> Host: 127.0.0.1:{self.server.port}",
            "> ",
            "< HTTP/1.1 200 OK",
            "< X-One: 1",
            "< ",
        ]:
            self.assertIn(line, lines)
        self.assertTrue(any(line.startswith("* ") for line in lines))
        self.run_tool("-s", "--trace-ascii", "trace", "-d", "ab", self.url("/"))
        trace = self.read("trace")
        for piece in [
            b"=> Send data, 2 bytes (0x2)\n0000: ab\n",
            b"<= Recv data, 6 bytes (0x6)\n0000: hello.\n",
        ]:
            self.assertIn(piece, trace)

    def test_an_interrupt_shows_what_there_was(self):
        head = b"HTTP/1.1 200 Reason\r\nContent-Length: 9\r\n\r\n"
        arguments = ["-i", "--trace-ascii", "trace", self.url("/unfinished/200")]
        with subprocess.Popen(
            [TOOL, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.folder
        ) as tool:
            output = b""
            while b"begun" not in output:  # written as it comes
                output += os.read(tool.stdout.fileno(), 100)
            self.assertIn(b"=> Send header", self.read("trace"))
            tool.send_signal(signal.SIGINT)
            rest, errors = tool.communicate(timeout=TIMEOUT)
            self.assertEqual((tool.returncode, output + rest), (130, head + b"begun"))
            self.assertIn(b"tnx: (130) interrupted", errors)

    def test_parallel_bodies_stay_whole_and_in_order(self):
        urls = [self.url(f"/echo?{n}") for n in range(20)]
        result = self.run_tool("-sZ", "-d", "x" * 100, "-w", "%{urlnum}\\n", *urls)
        self.assertEqual(result.stdout.decode(), "".join("x" * 100 + f"{n}\n" for n in range(20)))
        self.assertEqual(len(self.server.take()), 20)
        retry = ["--retry", "1", "--retry-delay", "0"]
        port = self.server.port
        urls = [f"http://me:word@127.0.0.1:{port}/status/503", self.url("/drop")]
        errors = self.run_tool("-fZ", *retry, *urls).stderr.decode()
        shown = self.url("/status/503")
        self.assertIn(f"tnx: (22) {shown}: The requested URL returned error: 503", errors)
        self.assertIn(f"tnx: (52) {self.url('/drop')}: ", errors)
        self.assertIn(f"tnx: warning: {shown}: HTTP status 503; trying again", errors)

    def test_json(self):
        result = self.run_tool("--as-json", self.url("/cookies"), self.url("/"))
        first, second = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(
            list(first),
            [
                "status",
                "errorCode",
                "effectiveUrl",
                "headers",
                "bodyLength",
                "cookies",
                "times",
                "connection",
                "hops",
                "failure",
                "debug",
            ],
        )
        self.assertEqual(
            first["cookies"],
            [
                {
                    "name": "a",
                    "value": "1",
                    "domain": None,
                    "path": "/",
                    "expires": None,
                    "maxAge": 60,
                    "secure": False,
                    "httpOnly": True,
                    "sameSite": None,
                    "attributes": {"path": "/", "max-age": "60", "httponly": "", "fancy": ""},
                },
                {
                    "name": "b",
                    "value": '"x y"',
                    "domain": "127.0.0.1",
                    "path": None,
                    "expires": None,
                    "maxAge": None,
                    "secure": True,
                    "httpOnly": False,
                    "sameSite": "Lax",
                    "attributes": {"samesite": "Lax", "secure": "", "domain": "127.0.0.1"},
                },
            ],
        )
        self.assertEqual(second["status"], 200)
        self.assertEqual(second["bodyLength"], 6)
        self.assertEqual(second["effectiveUrl"], self.url("/"))
        self.assertEqual(second["headers"], {"content-length": ["6"], "x-one": ["1"]})
        self.assertGreater(second["times"]["total"], 0)
        self.assertTrue(second["connection"]["reused"])
        self.assertEqual(second["connection"]["remotePort"], self.server.port)
        self.assertEqual(second["hops"], [{"url": self.url("/"), "status": 200}])
        failed = self.run_tool("--as-json", self.url("/drop"))
        self.assertEqual(json.loads(failed.stdout)["errorCode"], 1007900052)
        self.assertEqual(json.loads(failed.stdout)["status"], 0)
        self.assertIn("reply", json.loads(failed.stdout)["failure"])

    def test_archive(self):
        self.run_tool("-sL", "--har", "har", "-u", "me:word", self.url("/to/x?a=b%20c"))
        text = self.read("har")
        first, second = json.loads(text)["log"]["entries"]
        self.assertEqual(first["request"]["queryString"], [{"name": "a", "value": "b c"}])
        self.assertEqual(first["response"]["redirectURL"], "/x")
        self.assertEqual(second["request"]["url"], self.url("/x"))
        self.assertEqual(second["response"]["content"]["size"], 6)
        for entry in (first, second):
            # what the format requires of an entry
            self.assertLessEqual(
                {"startedDateTime", "time", "request", "response", "cache", "timings"}, set(entry)
            )
            self.assertLessEqual(
                {
                    "method",
                    "url",
                    "httpVersion",
                    "cookies",
                    "headers",
                    "queryString",
                    "headersSize",
                    "bodySize",
                },
                set(entry["request"]),
            )
            self.assertLessEqual(
                {
                    "status",
                    "statusText",
                    "httpVersion",
                    "cookies",
                    "headers",
                    "content",
                    "redirectURL",
                    "headersSize",
                    "bodySize",
                },
                set(entry["response"]),
            )
            self.assertAlmostEqual(
                entry["time"],
                sum(max(0, t) for name, t in entry["timings"].items() if name != "ssl"),
                places=2,
            )
            self.assertGreater(entry["time"], 0)
        self.assertNotIn(b"bWU6d29yZA", text)
        self.run_tool("-s", "--har", "har", "--har-secrets", "-u", "me:word", self.url("/"))
        self.assertIn(b"bWU6d29yZA", self.read("har"))

    def test_bodies_of_an_archive(self):
        self.write("big", b"x" * (2 << 20))
        form = "application/x-www-form-urlencoded"
        sent = {"mimeType": form, "text": "a=é"}
        octets = "application/octet-stream"
        packed = len(self.run_tool(self.url("/gzip")).stdout)
        again = ["-L", "--data-raw", "a=é", self.url("/again")]
        # arguments; for each hop: size and data of the request, sizes and text of the answer
        cases = [
            (
                ["-L", "--data-raw", "a=é", self.url("/to/x")],
                [(4, sent, 6, 6, None), (0, None, 6, 6, "hello\n")],
            ),
            (again, [(4, sent, 0, 0, None), (4, sent, 4, 4, "a=é")]),
            (
                ["-T", "-", self.url("/echo")],
                [(5, {"mimeType": octets, "text": "stdin"}, 5, 5, "stdin")],
            ),
            (
                ["-T", "big", self.url("/status/200")],
                [
                    (
                        2 << 20,
                        {"mimeType": octets, "text": "", "comment": "above 1 MiB"},
                        12,
                        12,
                        "status body\n",
                    )
                ],
            ),
            (["--compressed", self.url("/gzip")], [(0, None, packed, 9, "unpacked\n")]),
            ([self.url("/gzip")], [(0, None, packed, packed, None)]),
            ([self.url("/chunked")], [(0, None, 5, 5, "abcde")]),
            ([self.url("/big")], [(0, None, 3 << 20, 3 << 20, None)]),
            ([self.url("/cut")], [(0, None, 5, 5, "short")]),
            (["-I", self.url("/")], [(0, None, 0, 0, "")]),
            (["-f", self.url("/unfinished/404")], [(0, None, 0, 0, "")]),
        ]
        for arguments, hops in cases:
            with self.subTest(arguments):
                self.run_tool("-s", "--har", "har", *arguments, stdin=b"stdin")
                found = []
                for entry in json.loads(self.read("har"))["log"]["entries"]:
                    request, answer = entry["request"], entry["response"]
                    content = answer["content"]
                    found.append(
                        (
                            request["bodySize"],
                            request.get("postData"),
                            answer["bodySize"],
                            content["size"],
                            content.get("text"),
                        )
                    )
                self.assertEqual(found, hops)

    def test_timing_and_explanation(self):
        result = self.run_tool("-s", "--timing", "--explain", self.url("/"))
        text = result.stderr.decode()
        for piece in [
            "connect",
            "wait",
            "receive",
            "total",
            "127.0.0.1 port",
            "answer    200 over HTTP/1.1",
        ]:
            self.assertIn(piece, text)
        hops = self.run_tool("-sL", "--timing", self.url("/to/x")).stderr.decode()
        self.assertRegex(
            hops, r"^GET .*/to/x  302\n(  .*\n)*  wait .*\n(  .*\n)*GET .*/x  200\n(  .*\n)*  total"
        )
        self.assertNotIn("redirects", hops)
        chart = self.run_tool("-sZ", "--timing", self.url("/[1-3]")).stderr.decode()
        self.assertEqual(chart.count("  total "), 3)
        runs = self.run_tool("-s", "--timing=5", self.url("/"))
        self.assertEqual((runs.stdout, len(self.server.take())), (b"hello\n", 11))
        self.assertRegex(runs.stderr.decode(), r"^GET .*/  5 runs\n.*median.*\n(.*\n)*  total.* 5\n$")
        refused = self.run_tool("-s", "--explain", "http://127.0.0.1:1/")
        self.assertEqual(refused.returncode, 7)
        self.assertIn("127.0.0.1 port 1: Connection refused", refused.stderr.decode())

    # How it ends.

    def test_failures(self):
        # arguments, exit status, a piece of standard error, standard output
        cases = [
            (
                ["-f", self.url("/status/404")],
                22,
                b"tnx: (22) The requested URL returned error: 404",
                b"",
            ),
            (["-fs", self.url("/status/500")], 22, b"", b""),
            (["-f", self.url("/unfinished/404")], 22, b"returned error: 404", b""),
            (["-fi", self.url("/unfinished/404")], 22, b"404", UNFINISHED),
            (["-fsS", self.url("/status/500")], 22, b"tnx: (22)", b""),
            (["--fail-with-body", self.url("/status/500")], 22, b"(22)", b"status body\n"),
            ([self.url("/status/500")], 0, b"", b"status body\n"),
            (["http://127.0.0.1:1/"], 7, b"tnx: (7) ", b""),
            (["http://name.invalid/"], 6, b"tnx: (6) ", b""),
            (["ftp://host/"], 1, b"tnx: (1) ", b""),
            (["http://:0/"], 3, b"tnx: (3) ", b""),
            ([self.url("/drop")], 52, b"tnx: (52) ", b""),
            ([self.url("/cut")], 18, b"tnx: (18) ", b"short"),
            (["-m", "0.3", self.url("/stall")], 28, b"tnx: (28) ", b""),
            (["-L", "-X", "PUT", "-T", "-", self.url("/status/200")], 0, b"", b"status body\n"),
            ([self.url("/drop"), self.url("/")], 52, b"tnx: (52) ", b"hello\n"),
            (["--fail-early", self.url("/drop"), self.url("/")], 52, b"tnx: (52) ", b""),
            (["--frob", self.url("/")], 2, b"tnx: option --frob: is unknown\ntnx: try", b""),
            (["-H", "Content-Length:", self.url("/")], 2, b"cannot be left out", b""),
            (["-b", "a=b; c", self.url("/")], 2, b"expected name=value", b""),
            (["-b", "/", self.url("/")], 26, b"tnx: (26) the cookies of '/'", b""),
            (["-c", "no/such/folder", self.url("/")], 23, b"tnx: (23) the cookies to", b"hello\n"),
            (["-r", "x", self.url("/")], 2, b"option -r: expected a-b", b""),
            (["--max-filesize", "3", self.url("/")], 63, b"tnx: (63) ", b""),
            (["-L", "--max-redirs", "0", self.url("/to/x")], 47, b"tnx: (47) ", b""),
            (["-6", self.url("/")], 6, b"tnx: (6) ", b""),
            (["-y", "1", self.url("/unfinished/200")], 28, b"tnx: (28) ", b"begun"),
            (["--interface", "192.0.2.1", self.url("/")], 45, b"tnx: (45) ", b""),
            (["--unix-socket", "nowhere", self.url("/")], 7, b"tnx: (7) ", b""),
            (["-o", "/dev/full", self.url("/big")], 23, b"No space left on device", b""),
            (["-T", "nowhere", self.url("/")], 26, b"tnx: (26) cannot read 'nowhere': No", b""),
            (["-T", "/", self.url("/x")], 26, b"tnx: (26) cannot read '/': Is a directory", b""),
            (["-F", "a=@/", self.url("/")], 26, b"tnx: (26) cannot read '/': Is a directory", b""),
            (["-H", "Bad Name: x", self.url("/")], 43, b"tnx: (43) ", b""),
        ]
        for arguments, status, error, output in cases:
            with self.subTest(arguments):
                result = self.run_tool(*arguments)
                self.assertEqual(
                    (result.returncode, result.stdout), (status, output), result.stderr
                )
                self.assertIn(error, result.stderr)
                if not error:
                    self.assertEqual(result.stderr, b"")

    def test_nothing_is_sent_when_a_later_url_cannot_be_fetched(self):
        self.assertEqual(
            self.run_tool("-T", "a", "-T", "b", self.url("/"), self.url("/")).returncode, 26
        )
        self.assertEqual(self.server.take(), [])

    def test_retries(self):
        result = self.run_tool("-s", "--retry", "2", "--retry-delay", "0", self.url("/flaky"))
        self.assertEqual((result.returncode, result.stdout), (0, b"at last\n"))
        self.assertEqual(len(self.server.take()), 2)
        self.run_tool("-si", "--retry", "2", "--retry-delay", "0", "-o", "f", self.url("/flaky"))
        self.assertEqual(
            self.read("f"), b"HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nat last\n"
        )
        self.server.take()
        result = self.run_tool(
            "--retry", "2", "--retry-delay", "0", "-w", "%{num_retries}", self.url("/status/503/0")
        )
        self.assertEqual(result.stdout, b"status body\n2")
        self.assertIn(b"HTTP status 503; trying again in 0 s, 2 tries left", result.stderr)
        self.assertEqual(len(self.server.take()), 3)

    def test_help_and_version(self):
        everything = self.run_tool("-h", "all").stdout.decode()
        self.assertIn(" -X, --request <method>", everything)
        self.assertNotIn("--cacert", self.run_tool("-h").stdout.decode())
        self.assertIn("--cacert", self.run_tool("-h", "tls").stdout.decode())
        self.assertEqual(self.run_tool("-h", "nothing").returncode, 2)
        self.assertRegex(self.run_tool("-V").stdout, rb"tnx \d+\.\d+\.\d+\n.*libcurl/")


if __name__ == "__main__":
    unittest.main()
