#include "desk/page.h"

namespace {

const char kHtmlType[] = "text/html; charset=utf-8";
const char kReplacement[] = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at text[i] (2 to 4), or 0.
size_t Utf8Sequence(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  }
  if (n == 0 || i + n > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

std::string Head(const char* title) {
  return std::string(
             "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>") +
         title +
         "</title>\n<link rel=\"stylesheet\" href=\"/assets/desk.css\">\n</head>\n<body>\n<main>\n"
         "<h1>Activate a licence</h1>\n";
}

const char kFoot[] = "</main>\n<script src=\"/assets/desk.js\"></script>\n</body>\n</html>\n";

std::string Seats(const Activation& a) {
  return std::to_string(a.seatsUsed) + " of " + std::to_string(a.seats) + (a.seats == 1 ? " seat" : " seats") +
         " in use";
}

std::string Answer(const FormState& state) {
  const Activation& a = state.activation;
  std::string out;
  if (state.outcome == FormState::kRateLimited)
    return "<section class=\"answer refused\" role=\"alert\">\n<h2>Please wait</h2>\n<p>" +
           HtmlEscape(state.message) + "</p>\n</section>\n";
  if (state.outcome == FormState::kRefused) {
    out = "<section class=\"answer refused\" role=\"alert\">\n";
    switch (a.refusal) {
      case ActivationRefusal::kFingerprint:
        out += "<h2>The fingerprint could not be read</h2>\n<p class=\"reader\">" + HtmlEscape(a.message) +
               ".</p>\n<p>Copy all three lines of the fingerprint, from <code>FINGERPRINT:[</code> to "
               "<code>]</code>, or choose the file the fingerprint window saved.</p>\n";
        break;
      case ActivationRefusal::kCodeForm:
        out += "<h2>Check the activation code</h2>\n<p>" + HtmlEscape(a.message) +
               ".</p>\n<p>The code is on your order: 24 characters in six groups of four.</p>\n";
        break;
      case ActivationRefusal::kUnknownCode:
      case ActivationRefusal::kEndedCode:
        out += "<h2>This activation code cannot be used</h2>\n<p>" +
               std::string(a.refusal == ActivationRefusal::kUnknownCode
                               ? "No order has this code. Check it against your order."
                               : "The order of this code has ended.") +
               " If you think this is wrong, please contact the vendor.</p>\n";
        break;
      case ActivationRefusal::kSeatLimit:
        out += "<h2>Every seat of this order is in use</h2>\n<p>" + HtmlEscape(a.message) +
               ".</p>\n<p>If this machine replaces one of them, ask the vendor to move a seat to this machine, "
               "and send them this fingerprint. Then activate again.</p>\n";
        break;
      case ActivationRefusal::kAmbiguous:
        out += "<h2>The vendor must look at this machine</h2>\n<p>" + HtmlEscape(a.message) +
               ".</p>\n<p>Please send the fingerprint to the vendor.</p>\n";
        break;
      case ActivationRefusal::kLicenceTerms:
      case ActivationRefusal::kNone:
        out += "<h2>No licence could be made</h2>\n<p>" + HtmlEscape(a.message) +
               ".</p>\n<p>Please send the fingerprint to the vendor.</p>\n";
        break;
    }
    return out + "</section>\n";
  }
  out = "<section class=\"answer activated\" role=\"status\">\n<h2>Your licence</h2>\n";
  if (a.known) {
    out += "<p>This machine was activated before (machine " + std::to_string(a.machine) +
           "): no new seat was used; " + Seats(a) + ".</p>\n";
  } else {
    out += "<p>A new machine (machine " + std::to_string(a.machine) + "): " + Seats(a) + ".</p>\n";
  }
  if (!a.changed.empty()) {
    out += "<p>Changed since the machine was last seen:</p>\n<ul class=\"changed\">\n";
    for (const ChangedFact& c : a.changed)
      out += "<li><code>" + HtmlEscape(c.fact) + "</code>: " + (c.before.empty() ? "(none)" : HtmlEscape(c.before)) +
             " &rarr; " + (c.after.empty() ? "(none)" : HtmlEscape(c.after)) + "</li>\n";
    out += "</ul>\n";
  }
  if (!a.superseded.empty()) {
    out += "<p>This licence replaces the machine's earlier ";
    out += a.superseded.size() == 1 ? "licence, which no longer counts:" : "licences, which no longer count:";
    for (const std::string& serial : a.superseded) out += " <code>" + HtmlEscape(serial) + "</code>";
    out += ".</p>\n";
  }
  out += "<p>Save it as <code>licence.txt</code> beside the program.</p>\n"
         "<pre id=\"licence\">" + HtmlEscape(a.licence) + "</pre>\n"
         "<form method=\"post\" action=\"/licence\" class=\"download\">\n"
         "<input type=\"hidden\" name=\"licence\" value=\"" + HtmlEscape(a.licence) + "\">\n"
         "<button type=\"submit\">Download licence.txt</button>\n"
         "<button type=\"button\" id=\"copy\" hidden>Copy the licence</button>\n"
         "</form>\n</section>\n";
  return out;
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t n = Utf8Sequence(text, i);
      if (n) {
        out.append(text, i, n);
        i += n;
      } else {
        out += kReplacement;
        ++i;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\n': case '\r': case '\t': out += static_cast<char>(c); break;
      default: out += c < 0x20 || c == 0x7F ? kReplacement : std::string(1, static_cast<char>(c));
    }
    ++i;
  }
  return out;
}

std::string FormPage(const FormState& state) {
  std::string page = Head("Activate a licence");
  if (state.outcome != FormState::kEmpty) page += Answer(state);
  const bool again = state.outcome == FormState::kRefused || state.outcome == FormState::kRateLimited;
  page +=
      "<form method=\"post\" action=\"/\" enctype=\"multipart/form-data\" class=\"activate\">\n"
      "<p>Paste the fingerprint the program showed you, or choose its file, and type the activation code from "
      "your order.</p>\n"
      "<label for=\"fingerprint\">Fingerprint (all three lines)</label>\n"
      "<textarea id=\"fingerprint\" name=\"fingerprint\" rows=\"6\" spellcheck=\"false\" autocomplete=\"off\">" +
      (again ? HtmlEscape(state.fingerprint.substr(0, kMaxFingerprintText)) : std::string()) +
      "</textarea>\n"
      "<label for=\"fingerprint_file\">or the fingerprint file</label>\n"
      "<input type=\"file\" id=\"fingerprint_file\" name=\"fingerprint_file\" accept=\".txt,text/plain\">\n"
      "<label for=\"code\">Activation code</label>\n"
      "<input type=\"text\" id=\"code\" name=\"code\" maxlength=\"64\" autocomplete=\"off\" "
      "autocapitalize=\"characters\" spellcheck=\"false\" aria-describedby=\"code-hint\" "
      "placeholder=\"XXXX-XXXX-XXXX-XXXX-XXXX-XXXX\">\n"
      "<p id=\"code-hint\" class=\"hint\">24 characters, with or without the hyphens.</p>\n"
      "<button type=\"submit\">Activate</button>\n"
      "</form>\n";
  return page + kFoot;
}

std::string NoticePage(const std::string& sentence) {
  return Head("Licence activation") + "<section class=\"answer refused\" role=\"alert\">\n<p>" +
         HtmlEscape(sentence) + "</p>\n<p><a href=\"/\">Back to the form</a></p>\n</section>\n" + kFoot;
}

DeskAnswer HtmlAnswer(int status, std::string html) {
  DeskAnswer answer;
  answer.status = status;
  answer.contentType = kHtmlType;
  answer.body = std::move(html);
  return answer;
}
