#include "register/testing/synthtexts.h"

#include <cstdio>

#include "container/klicencefile.h"


std::vector<std::pair<std::string, std::string>> SyntheticFacts(uint64_t n, int round) {
  char guid[64], host[32], key[40], mac[16];
  std::snprintf(guid, sizeof guid, "{%08llX-0000-4000-8000-%012X}", static_cast<unsigned long long>(n),
                static_cast<unsigned>(round));
  std::snprintf(host, sizeof host, "WS-%06llu", static_cast<unsigned long long>(n));
  std::snprintf(key, sizeof key, "00330-%05llu-%05llu-AA%03d", static_cast<unsigned long long>(n / 100000),
                static_cast<unsigned long long>(n % 100000), static_cast<int>(n % 1000));
  std::snprintf(mac, sizeof mac, "%02X%010llX", round == 0 ? 0 : 0x02, static_cast<unsigned long long>(n));
  return {{"host.fpguid", guid}, {"host.fpdate", "20270301-101500"}, {"host.hostname", host},
          {"host.productkey", key}, {"host.macaddress", mac}};
}

std::string SyntheticText(uint64_t n, int round) { return SealedText(SyntheticFacts(n, round)); }

std::string SealedText(const std::vector<std::pair<std::string, std::string>>& facts) {
  KLicenceFile sealer("", nullptr, 1);
  for (const auto& fact : facts) sealer.SetKey(fact.first.c_str(), fact.second.c_str());
  char* text = nullptr;
  sealer.Serialize(&text);
  std::string sealed = text != nullptr ? text : "";
  delete[] text;
  return sealed;
}
