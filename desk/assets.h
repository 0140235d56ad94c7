// The page's assets, files of desk/assets/ built into the program (the
// build writes their bytes into a source file): nothing is read from disk or
// fetched from elsewhere when the desk runs.
#ifndef TALLYVAR_DESK_ASSETS_H_
#define TALLYVAR_DESK_ASSETS_H_

#include <string>
#include <string_view>

struct DeskAsset {
  const char* path;  // as requested: /assets/NAME
  const char* type;  // its Content-Type
  std::string_view bytes;
};

// The asset of exactly this path, or null: no other path reaches a file.
const DeskAsset* FindDeskAsset(const std::string& path);

#endif  // TALLYVAR_DESK_ASSETS_H_
