// Improves the customer's page; the page works without it. Checks the
// activation code's check character as it is typed (the same rule as the
// desk's), and offers to copy the licence.
"use strict";
(function () {
  var alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  var codeLength = 24;

  // The value of a typed character (I and L are 1, O is 0), or -1.
  function valueOf(c) {
    c = c.toUpperCase();
    if (c === "I" || c === "L") return 1;
    if (c === "O") return 0;
    return alphabet.indexOf(c);
  }

  // Times x in GF(2^5) modulo x^5 + x^2 + 1.
  function timesX(v) {
    v <<= 1;
    return v & 32 ? v ^ 37 : v;
  }

  // "" when the code may be right (or is not finished), else what is wrong.
  function judge(typed) {
    var text = typed.trim().replace(/-/g, "");
    var sum = 0;
    for (var i = 0; i < text.length; i++) {
      var v = valueOf(text.charAt(i));
      if (v < 0) return "A code holds only 0-9 and A-Z without U.";
      sum = timesX(sum) ^ v;
    }
    if (text.length < codeLength) return "";
    if (text.length > codeLength) return "A code has 24 characters.";
    return sum === 0 ? "" : "A character is mistyped, or two are swapped: check the code against your order.";
  }

  var code = document.getElementById("code");
  var hint = document.getElementById("code-hint");
  if (code && hint) {
    var usual = hint.textContent;
    code.addEventListener("input", function () {
      var problem = judge(code.value);
      hint.textContent = problem || usual;
      hint.classList.toggle("invalid", problem !== "");
      code.classList.toggle("invalid", problem !== "");
    });
  }

  var copy = document.getElementById("copy");
  var licence = document.getElementById("licence");
  if (copy && licence && navigator.clipboard) {
    copy.hidden = false;
    copy.addEventListener("click", function () {
      navigator.clipboard.writeText(licence.textContent).then(function () {
        copy.textContent = "Copied";
      });
    });
  }
})();
