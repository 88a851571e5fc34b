// The page-global interface when the shell offers one, else the internals object it always
// injects: either way the form greets wherever the page is served at the app's own origin.
const { invoke } = window.Casement?.core ?? window.__CASEMENT_INTERNALS__;

let greetInputEl;
let greetMsgEl;

// The message is a new element in the status region each time: WebKitGTK tells a screen reader
// of elements added to a live region, but of no change to the text of one already there.
async function greet() {
  const message = document.createElement("p");
  message.id = "greet-msg";
  message.textContent = await invoke("greet", {
    name: greetInputEl.value,
  });
  greetMsgEl.replaceWith(message);
  greetMsgEl = message;
}

window.addEventListener("DOMContentLoaded", () => {
  greetInputEl = document.querySelector("#greet-input");
  greetMsgEl = document.querySelector("#greet-msg");
  document.querySelector("#greet-form").addEventListener("submit", (e) => {
    e.preventDefault();
    greet();
  });
});
