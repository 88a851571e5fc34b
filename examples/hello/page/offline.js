// Shown when the hosted page fails to load: Casement gives the failed address, the reason and,
// where there is one, a stable code. Writes them to the program's standard output, and goes
// back to the address only when the user asks: a retry that fails again comes back here.
const { invoke } = window.__CASEMENT_INTERNALS__;

const params = new URLSearchParams(location.search);
const address = params.get("address") ?? "";
const reason = params.get("reason") ?? "";
const code = params.get("code") ?? "";
document.querySelector("#address").textContent = address;
document.querySelector("#reason").textContent = reason;
document.querySelector("#retry").addEventListener("click", () => {
  location.href = address;
});
await invoke("log", { line: `not loaded: ${address} (${code}): ${reason}` });
