// The opener's link script in a real browser engine (headless Chromium):
// which clicks it takes over and which it leaves to the page.

#include <gtest/gtest.h>

#include <cstdio>

#include "services/opener_service.hpp"
#include "test_support.hpp"

namespace quorvil::testing {
namespace {

// Links with different schemes, targets and a nested child; a bridge stub that records each invoke
// in opened; the placeholder swapped for the opener's script; then scripted clicks. Both arrays
// are written between RESULT and END so that the test can find them in the dumped DOM.
constexpr const char* kPage = R"html(<!doctype html>
<html><body>
<a id="blank" href="https://quorvil.app/help" target="_blank">help</a>
<a id="plain" href="https://quorvil.app/plain">plain</a>
<a id="mail" href="mailto:hello@quorvil.app" target="_blank">mail</a>
<a id="tel" href="tel:+441234" target="_blank">tel</a>
<a id="file" href="file:///etc/passwd" target="_blank">file</a>
<a id="script" href="javascript:void(0)" target="_blank">script</a>
<a id="relative" href="/local" target="_blank">relative</a>
<a id="nested" href="https://quorvil.app/nested" target="_BLANK"><span id="inner">inner</span></a>
<a id="handled" href="https://quorvil.app/handled" target="_blank">handled</a>
<pre id="out"></pre>
<script>
  var opened = [];
  window.__QUORVIL_BRIDGE__ = {
    invoke: function (command, args) { opened.push(command + " " + args.url); return Promise.resolve(null); }
  };
</script>
<script>%SCRIPT%</script>
<script>
  document.getElementById("handled").addEventListener("click", function (e) { e.preventDefault(); });
  var results = [];
  // Runs after the opener's listener: notes what it did and keeps the page from navigating.
  window.addEventListener("click", function (e) { results.push(e.defaultPrevented); e.preventDefault(); });
  function click(id, init) {
    var options = Object.assign({ bubbles: true, cancelable: true, button: 0 }, init || {});
    document.getElementById(id).dispatchEvent(new MouseEvent("click", options));
  }
  click("blank");
  click("plain");
  click("plain", { ctrlKey: true });
  click("plain", { shiftKey: true });
  click("blank", { metaKey: true });
  click("blank", { altKey: true });
  click("blank", { button: 1 });
  click("mail");
  click("tel");
  click("file");
  click("script");
  click("relative");
  click("inner");
  click("handled");
  document.getElementById("out").textContent = "RESULT" + JSON.stringify({ opened: opened, prevented: results }) + "END";
</script>
</body></html>
)html";

TEST(OpenerLinkScript, TakesOverExternalLinksOnly) {
  // Skips rather than fails when no chromium command is on PATH.
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
  TemporaryFolder folder;
  std::string page = kPage;
  // 8 is the length of %SCRIPT%; only its first occurrence is replaced.
  page.replace(page.find("%SCRIPT%"), 8, services::opener_link_script());
  write_text(folder.path() / "page.html", page);
  // A profile inside the temporary folder keeps runs apart, --dump-dom prints the DOM after the
  // page's scripts have run, and stderr is discarded so that only the DOM is read.
  std::string command = "chromium --headless --no-sandbox --disable-gpu --user-data-dir=" +
                        (folder.path() / "profile").string() + " --dump-dom file://" +
                        (folder.path() / "page.html").string() + " 2>/dev/null";
  std::string dom;
  // If popen fails, dom stays empty and the assertion below fails, printing it.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) dom.append(buffer, count);
    pclose(pipe);
  }
  auto start = dom.find("RESULT");
  auto end = dom.find("END", start);
  ASSERT_NE(start, std::string::npos) << dom;
  // start + 6 skips the word RESULT, and end - start - 6 is the length of the JSON between it and
  // END.
  Json result = Json::parse(dom.substr(start + 6, end - start - 6));
  // In dispatch order: the plain link opens only on ctrl or shift clicks; the _blank link is not
  // opened on meta, alt or middle clicks; the file:, javascript: and relative links are never
  // opened; a click on the span inside the _BLANK link opens that link; the link the page handles
  // itself opens nothing.
  EXPECT_EQ(result["opened"], Json::parse(R"([
    "plugin:opener|open_url https://quorvil.app/help",
    "plugin:opener|open_url https://quorvil.app/plain",
    "plugin:opener|open_url https://quorvil.app/plain",
    "plugin:opener|open_url mailto:hello@quorvil.app",
    "plugin:opener|open_url tel:+441234",
    "plugin:opener|open_url https://quorvil.app/nested"
  ])"));
  // Whether each click was cancelled: only the ones opened (and the page's own).
  EXPECT_EQ(result["prevented"],
            Json::parse("[true, false, true, true, false, false, false, true, true, false, false, false, true, true]"));
}

}  // namespace
}  // namespace quorvil::testing
