// The page-global interface when the shell offers one, else the internals object it always
// injects: either way the form greets wherever the page is served at the app's own origin.
const { invoke } = window.Casement?.core ?? window.__CASEMENT_INTERNALS__;

let greetInputEl;
let greetMsgEl;

async function greet() {
  greetMsgEl.textContent = await invoke("greet", {
    name: greetInputEl.value,
  });
}

window.addEventListener("DOMContentLoaded", () => {
  greetInputEl = document.querySelector("#greet-input");
  greetMsgEl = document.querySelector("#greet-msg");
  document.querySelector("#greet-form").addEventListener("submit", (e) => {
    e.preventDefault();
    greet();
  });
});
