#include "netlib/commalist.h"

#include "foundation/kstringparser.h"

CommaList::CommaList(const KString& list) {
  KStringParser parser(list.CStr());
  KIDoubleList<char>* tokens = parser.Parse(',');
  if (!tokens) return;
  for (const char* token = tokens->First(); token; token = tokens->Next()) tokens_.emplace_back(token);
}
