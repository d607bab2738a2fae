// The operator console in a real browser: Debian's chromium, driven by
// playwright-core, against a real zorvane-server on loopback. The test starts
// and stops both itself and keeps a screenshot of every page.
//
//   node console.test.mjs --server PATH/zorvane-server --screens DIR
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import assert from "node:assert/strict";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, word, i, all) => (word.startsWith("--") ? [...pairs, [word.slice(2), all[i + 1]]] : pairs), []),
);
const serverBinary = args.server;
const screens = args.screens;
assert.ok(serverBinary && screens, "usage: --server PATH --screens DIR");
mkdirSync(screens, { recursive: true });

let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch {
  console.error("playwright-core is not installed: run scripts/setup (it runs npm ci in tests/console)");
  process.exit(1);
}

function findChromium() {
  if (process.env.ZORVANE_CHROMIUM) return process.env.ZORVANE_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = join(dir, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  return null;
}

// The referral code: base32 (RFC 4648, no padding) of SHA-256 of the
// identifier up to its first at sign, first 12 characters.
function referralCode(identifier) {
  const digest = createHash("sha256").update(identifier.split("@")[0]).digest();
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = 0, value = 0, out = "";
  for (const byte of digest) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += alphabet[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  return out.slice(0, 12);
}

const dir = mkdtempSync(join(tmpdir(), "zorvane-console-"));
const database = join(dir, "zorvane.db");
const config = join(dir, "server.toml");
writeFileSync(config, "starting_balance = 60000\nio_threads = 2\n[limits]\ndaily_coin_ceiling = 1000\n");
const password = "a long operator passphrase";

function admin(words, input = "") {
  const run = spawnSync(serverBinary, ["admin", ...words, "--database", `sqlite:${database}`], {
    input, encoding: "utf8", timeout: 60000,
  });
  return { code: run.status, out: run.stdout, err: run.stderr };
}

function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(serverBinary, ["serve", "--listen", "127.0.0.1:0", "--database", `sqlite:${database}`, "--config", config],
      { stdio: ["ignore", "pipe", "inherit"] });
    let seen = "";
    const timer = setTimeout(() => reject(new Error("the server did not start")), 30000);
    child.stdout.on("data", (chunk) => {
      seen += chunk;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolve({ child, base: match[1] });
      }
    });
    child.on("exit", (code) => reject(new Error(`the server ended early (${code})`)));
  });
}

function stopServer(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => child.kill("SIGKILL"), 20000);
    child.once("exit", (code) => { clearTimeout(timer); resolve(code); });
    child.kill("SIGTERM");
  });
}

let server = null;
let browser = null;
const failures = [];
const step = async (name, body) => {
  try {
    await body();
    console.log(`ok   ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`FAIL ${name}\n${error.stack || error}`);
  }
};

try {
  server = await startServer();
  assert.equal(admin(["operator", "add", "alice"], `${password}\n`).code, 0, "operator add");
  const listed = admin(["operator", "list"]);
  assert.match(listed.out, /^alice\t/m);

  const base = server.base;
  const app = async (file, fields) => {
    const response = await fetch(`${base}/zorvane2/NewDesign/${file}`, {
      method: fields ? "POST" : "GET",
      headers: fields ? { "Content-Type": "application/x-www-form-urlencoded" } : {},
      body: fields ? new URLSearchParams(fields).toString() : undefined,
    });
    return { status: response.status, body: await response.text() };
  };

  // Two players who ask for payouts, a few who only play, and thirty days of history.
  const payee = "console-payee-0001", rejected = "console-rejected-0002";
  for (const id of [payee, rejected, "console-player-0003", "console-player-0004"]) {
    assert.equal((await app("CreateProfile.php", { Email: id })).body, "Created");
    await app("SyncCoin.php", { Email: id, CoinA: "120" });
    await app("seen.php", { Email: id });
    await app("impression.php", { Email: id });
  }
  // One of them cheats: a scripted sync past the day's ceiling is refused and flagged.
  assert.equal((await app("SyncCoin.php", { Email: rejected, CoinA: "500" })).body, "60620");
  assert.equal((await app("SyncCoin.php", { Email: rejected, CoinA: "500" })).status, 429);
  assert.equal((await app("Withdraw.php", { Email: payee, Phone: "9876543210", Point: "20000", Method: "Paytm" })).body, "40120");
  const hostile = "<script>window.__xss=1</script>@pay";
  assert.equal((await app("Withdraw.php", { Email: rejected, Phone: hostile, Point: "20000", Method: "GPay" })).body, "40620");

  const day = (back) => new Date(Date.now() - back * 86400000).toISOString().slice(0, 10);
  let sql = "BEGIN;";
  for (let back = 1; back < 30; ++back) {
    const when = Math.floor(Date.now() / 1000) - back * 86400;
    const seen = 1 + ((back * 7) % 4);
    sql += `INSERT OR IGNORE INTO usage_marks(player_id, day, kind, count) SELECT id, '${day(back)}', 'seen', 1 FROM players ORDER BY id LIMIT ${seen};`;
    const coins = 100 + ((back * 37) % 9) * 50;
    sql += `INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) SELECT id, ${coins}, 'sync', coins + ${coins}, ${when} FROM players WHERE id = 3;`;
    sql += `UPDATE players SET coins = coins + ${coins} WHERE id = 3;`;
    if (back % 6 === 0)
      sql += `INSERT INTO withdrawals(player_id, points, method, destination, status, day, created_at, decided_at) VALUES (4, ${20000 + back * 100}, 'GPay', '9000000000', 'paid', '${day(back)}', ${when}, ${when});`;
  }
  sql += "COMMIT;";
  const seeded = spawnSync("sqlite3", [database], { input: sql, encoding: "utf8" });
  assert.equal(seeded.status, 0, seeded.stderr);

  const executablePath = findChromium();
  assert.ok(executablePath, "chromium is not on PATH (scripts/setup installs Debian's chromium)");
  browser = await chromium.launch({
    executablePath,
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, baseURL: base });
  const page = await context.newPage();
  const policyViolations = [];
  page.on("console", (message) => {
    if (/Content.Security.Policy|Refused to/i.test(message.text())) policyViolations.push(message.text());
  });
  page.on("dialog", (dialog) => dialog.accept());
  const submit = async (locator, method = "POST") => {
    const [response] = await Promise.all([
      page.waitForResponse((r) => r.request().method() === method && r.request().resourceType() === "document"),
      locator.click(),
    ]);
    await page.waitForLoadState("load");
    return response;
  };
  const shot = (name, full = true) => page.screenshot({ path: join(screens, `${name}.png`), fullPage: full });

  await step("a wrong password is refused", async () => {
    await page.goto("/admin/");
    assert.match(page.url(), /\/admin\/login$/);
    await shot("login", false);
    await page.fill("input[name=name]", "alice");
    await page.fill("input[name=password]", "not the password");
    const response = await submit(page.locator("button[type=submit]"));
    assert.equal(response.status(), 401);
    await page.getByText("Wrong name or password.").waitFor();
    assert.match(page.url(), /\/admin\/login$/);
  });

  await step("the operator logs in and sees the dashboard with its charts", async () => {
    await page.fill("input[name=name]", "alice");
    await page.fill("input[name=password]", password);
    await submit(page.locator("button[type=submit]"));
    assert.match(page.url(), /\/admin\/$/);
    const cookies = await context.cookies();
    const session = cookies.find((c) => c.name === "zorvane_console");
    assert.ok(session && session.httpOnly && session.sameSite === "Strict", JSON.stringify(cookies));
    assert.equal(await page.locator("svg.chart:not(.wide)").count(), 3);
    assert.equal(await page.locator("svg.chart:visible").count(), 3);
    const figure = async (label) =>
      (await page.locator(".figure").filter({ has: page.locator(".label", { hasText: new RegExp(`^${label}$`) }) }).locator(".value").textContent()).trim();
    assert.equal(await figure("Players"), "4");
    assert.equal(await figure("Pending withdrawals"), "2");
    assert.equal(await figure("Seen today"), "4");
    assert.equal(await figure("Ad impressions today"), "4");
    assert.equal(await figure("Players flagged today"), "1");
    // The seeded history, read back from the bars' hover texts.
    const back5 = 100 + ((5 * 37) % 9) * 50;
    assert.equal(await page.locator(`svg.chart rect.bar title`, { hasText: `${day(5)}: ${back5} coins` }).count(), 1);
    await shot("dashboard");
    await page.setViewportSize({ width: 390, height: 844 });
    await shot("dashboard-phone");
    await page.setViewportSize({ width: 1280, height: 900 });
  });

  await step("one withdrawal is paid and another rejected, the refund in the player's ledger", async () => {
    await page.goto("/admin/withdrawals");
    const requests = page.locator("li.request");
    assert.equal(await requests.count(), 2);
    // The player's typed text is shown as text, never as markup.
    const hostileRow = requests.filter({ hasText: "@pay" });
    assert.equal((await hostileRow.locator(".request-head .dest").textContent()).trim(), hostile);
    assert.equal(await page.locator("main script").count(), 0);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    // The cheater's refusal stands beside its request; the honest payee has none.
    assert.equal(await hostileRow.locator("ul.flags li").count(), 1);
    assert.equal(await requests.filter({ hasText: "9876543210" }).locator("ul.flags li").count(), 0);
    await shot("withdrawals");

    await submit(requests.filter({ hasText: "9876543210" }).locator("button.pay"));
    await page.getByText("The withdrawal is marked paid.").waitFor();
    await submit(page.locator("li.request", { hasText: "@pay" }).locator("button.reject"));
    await page.getByText("The withdrawal is rejected").waitFor();
    assert.equal(await page.locator("li.request").count(), 0);

    await page.goto("/admin/withdrawals?status=all&method=all");
    const paid = page.locator("li.request", { hasText: "9876543210" });
    assert.match(await paid.textContent(), /paid by alice/);
    assert.match(await page.locator("li.request", { hasText: "@pay" }).textContent(), /rejected by alice/);

    await page.goto(`/admin/players?code=${referralCode(rejected)}`);
    const refund = page.locator("table.ledger tbody tr").first();
    assert.match(await refund.textContent(), /\+20,000.*60,620.*withdrawal_rejected/);
  });

  await step("the top text is changed and TopText.php answers it", async () => {
    await page.goto("/admin/content");
    const text = "Diwali bonus <script>window.__xss=1</script> today\nsecond line";
    await page.fill("#top_text-value", text);
    await submit(page.locator("#top_text button[type=submit]"));
    await page.getByText("Saved.").first().waitFor();
    assert.equal((await app("TopText.php")).body, text);
    // Shown back as text in the form and the stored value, not run.
    assert.equal(await page.inputValue("#top_text-value"), text);
    assert.equal(await page.locator("#top_text pre.stored").textContent(), text);
    assert.equal(await page.locator("main script").count(), 0);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
  });

  await step("the banner pairs are edited with previews and bannersRefer.php answers them", async () => {
    await page.goto("/admin/content#banners");
    const rows = page.locator("#banners li.pair");
    assert.equal(await rows.count(), 4);  // two banners and two empty rows
    await rows.nth(0).locator("input.pair-image").fill("/static/banner2.png");
    await rows.nth(0).locator("input.pair-link").fill("https://example.org/one");
    const preview = rows.nth(0).locator("img.preview");
    assert.equal(await preview.getAttribute("src"), `${base}/static/banner2.png`);
    await rows.nth(1).locator("button.remove-pair").click();
    await page.locator("#banners button.add-pair").click();
    const added = page.locator("#banners li.pair").last();
    await added.locator("input.pair-image").fill("/static/banner1.png");
    await added.locator("input.pair-link").fill("https://example.org/three");
    await page.waitForFunction(() => [...document.querySelectorAll("#banners img.preview")].every((img) => img.complete && img.naturalWidth > 0));
    await shot("content");
    await submit(page.locator("#banners button[type=submit]"));
    await page.getByText("Saved.").first().waitFor();
    assert.equal((await app("bannersRefer.php")).body,
      `${base}/static/banner2.png|https://example.org/one|${base}/static/banner1.png|https://example.org/three`);
    assert.equal(await page.locator("#banners li.pair").count(), 4);

    // A picture without its link is refused and changes nothing.
    await page.locator("#banners li.pair").nth(2).locator("input.pair-image").fill("/static/top.png");
    const refused = await submit(page.locator("#banners button[type=submit]"));
    assert.equal(refused.status(), 400);
    await page.getByText("needs both a picture and a link").waitFor();
    assert.match((await app("bannersRefer.php")).body, /example\.org\/three$/);
  });

  const payeeCode = referralCode(payee);
  await step("a player's balance is adjusted with a reason, in a ledger row naming the operator", async () => {
    await page.goto("/admin/players");
    await page.fill("input[name=code]", payeeCode.toLowerCase());
    await submit(page.locator("form.filters button[type=submit]"), "GET");
    await page.getByRole("heading", { name: `Player ${payeeCode}` }).waitFor();
    await page.fill("form.adjust input[name=delta]", "+500");
    await page.fill("form.adjust input[name=reason]", "lost spin <b>refund</b>");
    await submit(page.locator("form.adjust button[type=submit]"));
    await page.getByText("The balance is adjusted").waitFor();
    const first = page.locator("table.ledger tbody tr").first();
    assert.match(await first.textContent(), /\+500.*40,620.*adjustment by alice: lost spin <b>refund<\/b>/);
    assert.equal((await app("SyncCoin.php", { Email: payee, CoinA: "0" })).body, "40620");
    await shot("player");
  });

  await step("a form posted without its CSRF token is refused and changes nothing", async () => {
    await page.goto(`/admin/players?code=${payeeCode}`);
    await page.evaluate(() => document.querySelector("form.adjust input[name=csrf]").remove());
    await page.fill("form.adjust input[name=delta]", "1000");
    await page.fill("form.adjust input[name=reason]", "forged");
    const response = await submit(page.locator("form.adjust button[type=submit]"));
    assert.equal(response.status(), 403);
    await page.getByText("without its security token").waitFor();
    assert.equal((await app("SyncCoin.php", { Email: payee, CoinA: "0" })).body, "40620");

    // The JSON API: a write without the token is refused, with it accepted.
    const refused = await page.request.post("/admin/api/content", { form: { key: "quiz_banner", value: "1" } });
    assert.equal(refused.status(), 403);
    const session = await (await page.request.get("/admin/api/session")).json();
    assert.equal(session.operator, "alice");
    const accepted = await page.request.post("/admin/api/content", { form: { key: "quiz_banner", value: "1", csrf: session.csrf } });
    assert.equal(accepted.status(), 200, await accepted.text());
    assert.equal((await app("Qureka.php")).body, "1");
    const player = await (await page.request.get(`/admin/api/players?code=${payeeCode}`)).json();
    assert.equal(player.balance, 40620);
  });

  await step("no page broke its content security policy, and logging out ends the session", async () => {
    assert.deepEqual(policyViolations, []);
    await page.goto("/admin/");
    await submit(page.locator("form.logout button"));
    assert.match(page.url(), /\/admin\/login$/);
    const after = await page.request.get("/admin/api/session");
    assert.equal(after.status(), 401);
  });

  await step("a deep link survives the login and lands on its page", async () => {
    const target = `/admin/players?code=${payeeCode}`;
    await page.goto(target);
    assert.match(page.url(), /\/admin\/login\?next=/);
    await page.fill("input[name=name]", "alice");
    await page.fill("input[name=password]", password);
    await submit(page.locator("button[type=submit]"));
    assert.equal(new URL(page.url()).pathname + new URL(page.url()).search, target);
    await page.locator("form.adjust").waitFor();
  });

  await browser.close();
  browser = null;
  assert.equal(await stopServer(server.child), 0);
  server = null;
  const check = admin(["check"]);
  await step("every balance still equals its ledger", async () => assert.equal(check.code, 0, check.out + check.err));
} catch (error) {
  failures.push("set-up");
  console.log(`FAIL set-up\n${error.stack || error}`);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (server) await stopServer(server.child);
  rmSync(dir, { recursive: true, force: true });
}

if (failures.length) {
  console.log(`${failures.length} failed: ${failures.join("; ")}`);
  process.exit(1);
}
console.log(`screenshots in ${screens}`);
