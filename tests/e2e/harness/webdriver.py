"""A small W3C WebDriver client for WebKitWebDriver, over urllib."""

import base64
import json
import urllib.error
import urllib.request


class WebDriverError(RuntimeError):
    pass


class BridgeError(RuntimeError):
    """A call through window.__QUORVIL_BRIDGE__ was rejected; the text is the rejection."""


INVOKE_SCRIPT = """
const [cmd, args, done] = arguments;
const bridge = window.__QUORVIL_BRIDGE__;
if (!bridge) { done({missing: true}); return; }
bridge.invoke(cmd, args).then(value => done({ok: true, value: value === undefined ? null : value}),
                              error => done({ok: false, error: String(error)}));
"""


class WebDriverSession:
    def __init__(self, port, capabilities, timeout=60):
        self.base = f"http://127.0.0.1:{port}"
        reply = self._request("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}}, timeout)
        self.id = reply["sessionId"]
        self.capabilities = reply["capabilities"]

    def _request(self, method, path, body=None, timeout=30):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                payload = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as error:
            payload = json.loads(error.read() or b"{}")
            value = payload.get("value", {})
            raise WebDriverError(f"{value.get('error')}: {value.get('message')}") from None
        return payload.get("value")

    def command(self, method, path, body=None, timeout=30):
        return self._request(method, f"/session/{self.id}{path}", body, timeout)

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def invoke(self, cmd, args=None):
        """Calls the bridge from the page; returns the result or raises BridgeError."""
        outcome = self.execute_async(INVOKE_SCRIPT, cmd, args if args is not None else {})
        if outcome.get("missing"):
            raise WebDriverError("the page has no bridge")
        if not outcome["ok"]:
            raise BridgeError(outcome["error"])
        return outcome["value"]

    def screenshot(self):
        """The page's visible part as PNG bytes."""
        return base64.b64decode(self.command("GET", "/screenshot"))

    def url(self):
        return self.command("GET", "/url")

    def delete(self):
        try:
            self._request("DELETE", f"/session/{self.id}", timeout=10)
        except (WebDriverError, OSError):
            pass
