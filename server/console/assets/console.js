// The operator console's only script, served from /admin/static/ (the page's
// policy allows no inline script). Every page works without it; it adds
// confirmations, banner rows and live picture previews.
"use strict";

(function () {
  function previewAddress(value, base) {
    value = value.trim();
    if (/^https?:\/\/\S+$/.test(value)) return value;
    if (value.startsWith("/") && !value.startsWith("//")) return base + value;
    return "";
  }

  function showPreview(holder, value, base) {
    if (!holder) return;
    const address = previewAddress(value, base);
    holder.textContent = "";
    if (!address) {
      const span = document.createElement("span");
      span.className = "preview empty";
      span.textContent = "no picture";
      holder.appendChild(span);
      return;
    }
    const img = document.createElement("img");
    img.className = "preview";
    img.alt = "preview of " + value;
    img.src = address;
    holder.appendChild(img);
  }

  // Asks before a withdrawal is paid or rejected.
  document.querySelectorAll("form[data-confirm]").forEach(function (form) {
    form.addEventListener("submit", function (event) {
      if (!window.confirm(form.getAttribute("data-confirm"))) event.preventDefault();
    });
  });

  // The desk's bulk bar says how many requests are selected and their rupees.
  document.querySelectorAll("form.desk").forEach(function (form) {
    const shown = form.querySelector(".bulk .selection");
    if (!shown) return;
    function update() {
      let count = 0, coins = 0;
      form.querySelectorAll("input[type=checkbox][data-coins]:checked").forEach(function (box) {
        count += 1;
        coins += parseInt(box.getAttribute("data-coins"), 10) || 0;
      });
      shown.textContent = count === 0 ? "none selected"
        : count + (count === 1 ? " request, \u20B9" : " requests, \u20B9") + (coins / 100).toFixed(2);
    }
    form.addEventListener("change", update);
    update();
  });

  // Pictures given by a single line (the top banner) preview as they are typed.
  document.querySelectorAll("input[data-preview]").forEach(function (input) {
    const base = input.form ? input.form.getAttribute("data-public-base") || "" : "";
    const holder = document.getElementById(input.getAttribute("data-preview"));
    if (!holder) return;
    input.addEventListener("input", function () { showPreview(holder, input.value, base); });
  });

  // The banner list: rows of picture and link, added, removed and previewed.
  document.querySelectorAll("ol.pairs").forEach(function (list) {
    const form = list.closest("form");
    const base = form ? form.getAttribute("data-public-base") || "" : "";
    const max = parseInt(list.getAttribute("data-max") || "14", 10);
    const addButton = form ? form.querySelector("button.add-pair") : null;

    function renumber() {
      list.querySelectorAll("li.pair").forEach(function (row, i) {
        row.querySelector("input.pair-image").name = "image" + (i + 1);
        row.querySelector("input.pair-link").name = "link" + (i + 1);
      });
      if (addButton) addButton.disabled = list.querySelectorAll("li.pair").length >= max;
    }

    function wire(row) {
      const image = row.querySelector("input.pair-image");
      image.addEventListener("input", function () {
        showPreview(row.querySelector(".pair-preview"), image.value, base);
      });
      row.querySelector("button.remove-pair").addEventListener("click", function () {
        if (list.querySelectorAll("li.pair").length > 1) {
          row.remove();
        } else {
          row.querySelectorAll("input").forEach(function (input) { input.value = ""; });
          showPreview(row.querySelector(".pair-preview"), "", base);
        }
        renumber();
      });
    }

    list.querySelectorAll("li.pair").forEach(wire);
    if (addButton) {
      addButton.addEventListener("click", function () {
        const rows = list.querySelectorAll("li.pair");
        if (rows.length >= max || rows.length === 0) return;
        const row = rows[rows.length - 1].cloneNode(true);
        row.querySelectorAll("input").forEach(function (input) { input.value = ""; });
        list.appendChild(row);
        showPreview(row.querySelector(".pair-preview"), "", base);
        wire(row);
        renumber();
        row.querySelector("input.pair-image").focus();
      });
    }
    renumber();
  });
})();
