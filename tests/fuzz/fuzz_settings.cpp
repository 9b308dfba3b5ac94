// Fuzz target: the settings file ("MyConfig.dat"), which a user, another
// program or a damaged disk may have written: any text reads.
#include "core/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TMyIniFile ini = TMyIniFile::FromText(text);
  ini.ReadString("Milkwagon", "ComputerID", "");
  ini.ReadInteger("Setting", "Language", 0);
  ini.ReadBool("Setting", "chkIsCloudID", false);
  ini.ValueExists("WebService", "BaseUrl");
  return 0;
}
