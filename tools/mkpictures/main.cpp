// mkpictures ART_DIR OUT_DIR: builds every folder ART_DIR/NAME into the picture file OUT_DIR/NAME.
// mkpictures --ppm FOLDER FILE: writes the picture of one folder as a PPM, for looking at.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "art.h"
#include "pcx.h"

namespace fs = std::filesystem;

namespace {

// Written beside the target and renamed, so a failed build never leaves half a picture.
bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "mkpictures: cannot write %s\n", temporary.c_str());
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    std::fprintf(stderr, "mkpictures: cannot write %s: %s\n", path.c_str(),
                 error.message().c_str());
    return false;
  }
  return true;
}

int BuildAll(const fs::path& artDir, const fs::path& outDir) {
  std::error_code error;
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(artDir, error))
    if (entry.is_directory()) folders.push_back(entry.path());
  if (error) {
    std::fprintf(stderr, "mkpictures: %s: %s\n", artDir.c_str(), error.message().c_str());
    return 1;
  }
  // Every source is checked before anything is written.
  std::vector<std::vector<uint8_t>> pictures;
  for (const fs::path& folder : folders) pictures.push_back(EncodePcx(BuildFolder(folder)));
  fs::create_directories(outDir, error);
  for (size_t i = 0; i < folders.size(); ++i)
    if (!WriteFile(outDir / folders[i].filename(), pictures[i])) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "--ppm")
      return WriteFile(args[2], EncodePpm(BuildFolder(args[1]))) ? 0 : 1;
    if (args.size() == 2 && args[0][0] != '-') return BuildAll(args[0], args[1]);
  } catch (const ArtError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const fs::filesystem_error& e) {
    std::fprintf(stderr, "mkpictures: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: mkpictures ART_DIR OUT_DIR\n       mkpictures --ppm FOLDER FILE\n");
  return 2;
}
