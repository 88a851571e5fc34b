// Shows the address that failed and why; the link tries the address again.
const params = new URLSearchParams(location.search);
const address = params.get("address") ?? "";
document.querySelector("#address").textContent = address;
document.querySelector("#reason").textContent = params.get("reason") ?? "";
document.querySelector("#code").textContent = params.get("code") ?? "";
document.querySelector("#retry").href = address;
