// The relay's page: the token typed once (kept in this browser only), the
// targets it may wake, a Wake button each, and what came of a wake as it
// happens. Everything the relay sends is shown with textContent, never as
// markup.
"use strict";

const KEY = "netrouse-relay-token";
const $ = (id) => document.getElementById(id);

const SEEN = { icmp: "ICMP 回显", tcp: "TCP 端口", neighbor: "邻居表（ARP）" };
const STATE = { answers: "在线（有应答）", "no-answer": "没有应答（睡眠或关机）", unknown: "没有配置地址，无法查看" };

function token() { return localStorage.getItem(KEY) || ""; }

async function call(method, path, body) {
  const options = { method, headers: { Authorization: "Bearer " + token() }, cache: "no-store" };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let answer = {};
  try { answer = await response.json(); } catch (e) { answer = { message: "中继的回答不是 JSON" }; }
  return { status: response.status, answer };
}

function showLogin(message) {
  $("main").hidden = true;
  $("forget").hidden = true;
  $("login").hidden = false;
  $("login-error").textContent = message || "";
  $("token").focus();
}

function seenText(a) {
  const by = SEEN[a.seen_by] || a.seen_by;
  return a.seen_by === "tcp" ? by + " " + a.tcp_port : by;
}

function resultText(a) {
  switch (a.result) {
    case "woke": return "已开机：" + seenText(a) + "有应答，距第一个包 " + (a.time_to_wake_ms / 1000).toFixed(1) + " 秒";
    case "already-awake": return "它在发送魔术包之前就已应答（" + seenText(a) + "）：本来就开着";
    case "no-answer": return (a.wait_seconds || 0) + " 秒内没有应答";
    case "sent": return "魔术包已发出（没有等待应答）";
    default: return "一个包也没有发出：" + (a.error || "原因不明");
  }
}

function stateLine(t) {
  let text = STATE[t.state] || t.state;
  if (t.state === "answers" && t.seen_by) text += "，" + seenText(t);
  if (t.waking) text += "；正在唤醒";
  return text;
}

function card(t) {
  const li = document.createElement("li");
  li.dataset.target = t.name;
  const name = document.createElement("span");
  name.className = "name";
  name.textContent = t.name;
  const address = document.createElement("span");
  address.className = "address";
  address.textContent = t.address || "";
  const button = document.createElement("button");
  button.type = "button";
  button.className = "wake";
  button.textContent = "唤醒";
  const state = document.createElement("span");
  state.className = "state " + t.state;
  state.textContent = stateLine(t);
  button.addEventListener("click", () => wake(t, button, state));
  li.append(name, button, address, state);
  return li;
}

async function wake(t, button, state) {
  button.disabled = true;
  const started = Date.now();
  state.className = "state";
  const tick = () => { state.textContent = "正在唤醒… 已等待 " + Math.round((Date.now() - started) / 1000) + " 秒"; };
  tick();
  const timer = setInterval(tick, 1000);
  try {
    const { status, answer } = await call("POST", "/v1/wake/" + encodeURIComponent(t.name), {});
    if (status === 401) return showLogin("令牌不对或已被吊销");
    if (status === 200) {
      state.className = "state " + (answer.result === "woke" || answer.result === "already-awake" ? "answers" : "no-answer");
      state.textContent = resultText(answer);
    } else {
      state.className = "state error";
      state.textContent = answer.result ? resultText(answer) : (answer.message || "中继回答 " + status);
    }
  } catch (e) {
    state.className = "state error";
    state.textContent = "连不上中继：" + e.message;
  } finally {
    clearInterval(timer);
    button.disabled = false;
  }
}

async function load() {
  if (!token()) return showLogin("");
  $("login").hidden = true;
  $("main").hidden = false;
  $("forget").hidden = false;
  $("status").textContent = "正在查看哪些目标在线…";
  try {
    const { status, answer } = await call("GET", "/v1/targets");
    if (status === 401) return showLogin("令牌不对或已被吊销");
    if (status !== 200) {
      $("status").textContent = answer.message || "中继回答 " + status;
      return;
    }
    const list = $("targets");
    list.replaceChildren(...answer.targets.map(card));
    $("status").textContent = answer.targets.length ? "" : "这个令牌不能唤醒任何目标";
  } catch (e) {
    $("status").textContent = "连不上中继：" + e.message;
  }
}

$("token-form").addEventListener("submit", (event) => {
  event.preventDefault();
  const value = $("token").value.trim();
  if (!value) return;
  localStorage.setItem(KEY, value);
  $("token").value = "";
  load();
});
$("forget").addEventListener("click", () => {
  localStorage.removeItem(KEY);
  $("targets").replaceChildren();
  showLogin("");
});
load();
