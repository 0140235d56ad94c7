// Seals the name=value pairs given as arguments with the installed container,
// reads the sealed text back with a second container and prints
//   sealed: <text>
//   <name>=<value>        one line per key read back
// On Windows it then lists the adapters through the installed netlib:
//   adapters: <count>
//   adapter: <interface index> <description>
// Exit 0, or 1 with a message when a step fails.
#include <cstdio>
#include <cstring>
#include <string>

#include "container/klicencefile.h"
#include "foundation/kstring.h"
#ifdef _WIN32
#include "netlib/networkadaptermanager.h"
#endif

int main(int argc, char** argv) {
  KLicenceFile sealer(nullptr, nullptr, 1);
  for (int i = 1; i < argc; ++i) {
    const std::string pair = argv[i];
    const size_t equals = pair.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "not name=value: %s\n", argv[i]);
      return 1;
    }
    if (sealer.SetKey(pair.substr(0, equals).c_str(), pair.substr(equals + 1).c_str()) != 0) return 1;
  }
  char* text = nullptr;
  int code = sealer.Serialize(&text);
  if (code != 0) {
    std::fprintf(stderr, "seal: %s\n", LicenceCodeText(code));
    return 1;
  }
  std::printf("sealed: %s\n", text);

  KLicenceFile reader(nullptr, nullptr, 1);
  code = reader.Deserialize(text, std::strlen(text));
  delete[] text;
  if (code != 0) {
    std::fprintf(stderr, "read: %s\n", LicenceCodeText(code));
    return 1;
  }
  const char* value = nullptr;
  for (const char* name = reader.GetFirstKey(&value); name != nullptr; name = reader.GetNextKey(&value))
    std::printf("%s=%s\n", name, value);

  // Something from the foundation library itself, not only through the container.
  KString greeting("consumer");
  greeting += " done";
  std::printf("%s\n", greeting.CStr());

#ifdef _WIN32
  KNetworkAdapterManager manager;
  if (!manager.Refresh()) {
    std::fprintf(stderr, "adapters: the adapter table could not be read\n");
    return 1;
  }
  manager.Sort(kSortByIndex);
  std::printf("adapters: %u\n", manager.GetCount());
  for (unsigned i = 0; i < manager.GetCount(); ++i) {
    INetworkAdapter* adapter = manager.GetAdapter(i);
    std::printf("adapter: %u %s\n", adapter->GetIndex(), adapter->GetDescription());
  }
#endif
  return 0;
}
