// Product keys that many machines share by design: the client keys that
// volume-licensed Windows installations carry until a key-management
// server activates them. Every machine installed from such an image shows
// the same key, so the register takes it as no evidence that two requests
// come from one machine.
#ifndef TALLYVAR_REGISTER_VOLUMEKEYS_H_
#define TALLYVAR_REGISTER_VOLUMEKEYS_H_

#include <string_view>

// Whether key is one of the published volume-licensing client keys (letters
// in either case).
bool IsPublishedVolumeKey(std::string_view key);

#endif  // TALLYVAR_REGISTER_VOLUMEKEYS_H_
