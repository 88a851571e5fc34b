// Asks Casement for the application's name (its capability grants that), has the program's own
// command shout it, shows the answer, and writes it to the program's standard output.
const { invoke } = window.__CASEMENT_INTERNALS__;

window.addEventListener("DOMContentLoaded", async () => {
  try {
    const name = await invoke("plugin:app|name");
    document.querySelector("#name").textContent = name;
    const answer = await invoke("shout", { text: `hello from ${name}` });
    document.querySelector("#answer").textContent = answer;
    await invoke("log", { line: `shout answered ${answer}` });
  } catch (error) {
    await invoke("log", { line: `failed: ${error}` });
  }
});
