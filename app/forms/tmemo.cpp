#include "app/forms/tmemo.h"

#include "app/forms/ansitext.h"

TMemo::TMemo(TForm* parent)
    : TControl(parent, L"EDIT", WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
               WS_EX_CLIENTEDGE),
      Lines(&lines_),
      lines_(this) {
  // The default limit (about 30000 characters) would cut long texts short;
  // 0 lifts it to the platform maximum.
  SendMessageW(Handle(), EM_LIMITTEXT, 0, 0);
}

void TMemoLines::Add(const char* line) { AddLines({line}); }

void TMemoLines::AddLines(std::initializer_list<const char*> lines) {
  HWND window = memo_->Handle();
  if (window == nullptr) return;
  const std::string current = memo_->Text();
  std::wstring insert;
  if (!current.empty() && (current.size() < 2 || current.compare(current.size() - 2, 2, "\r\n") != 0)) {
    insert = L"\r\n";
  }
  for (const char* line : lines) {
    insert += ToControlText(line);
    insert += L"\r\n";
  }
  const int end = GetWindowTextLengthW(window);
  SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
  SendMessageW(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(insert.c_str()));
}

void TMemoLines::Clear() {
  if (memo_->Handle() != nullptr) SetWindowTextW(memo_->Handle(), L"");
}
