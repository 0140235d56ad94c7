#include "register/volumekeys.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

namespace {

// The generic volume license keys (GVLKs) that Microsoft publishes for
// Windows and Windows Server ("Key Management Services (KMS) client
// activation and product keys", Microsoft Learn, Windows Server
// documentation). Sorted, so that a look-up is a binary search; add a key
// in its place.
const char* const kPublishedVolumeKeys[] = {
    "2WH4N-8QGBV-H22JP-CT43Q-MDWWJ",  // Windows 10/11 Education N
    "33PXH-7Y6KF-2VJC9-XBBR8-HVTHH",  // Windows 7 Enterprise
    "44RPN-FTY23-9VTTB-MP9BX-T84FV",  // Windows 10/11 Enterprise G N
    "6TP4R-GNPTD-KYYHQ-7B7DP-J447Y",  // Windows 10/11 Pro Education
    "9FNHH-K3HBT-3W4TD-6383H-6XYWF",  // Windows 10/11 Pro for Workstations N
    "CB7KF-BWN84-R7R2Y-793K2-8XDDG",  // Windows Server 2016 Datacenter
    "DCPHK-NFMTC-H88MJ-PFHPY-QJ4BJ",  // Windows 10 Enterprise LTSB 2016
    "DPH2V-TTNVB-4X9Q3-TJR4H-KHJW4",  // Windows 10/11 Enterprise N
    "FJ82H-XT6CR-J8D7P-XQJJ2-GPDD4",  // Windows 7 Professional
    "GCRJD-8NW9H-F2CDX-CCM8D-9D6T9",  // Windows 8.1 Pro
    "M7XTQ-FN8P6-TTKYV-9D4CC-J462D",  // Windows 10 Enterprise LTSC 2019
    "MH37W-N47XK-V7XM9-C7227-GCQG9",  // Windows 10/11 Pro N
    "MHF9N-XY6XB-WVXMC-BTDCT-MKKG7",  // Windows 8.1 Enterprise
    "N69G4-B89J2-4G8F4-WWYCC-J464C",  // Windows Server 2019 Standard
    "NPPR9-FWDCX-D2C8J-H872K-2YT43",  // Windows 10/11 Enterprise
    "NRG8B-VKK3Q-CXVCJ-9G2XF-6Q84J",  // Windows 10/11 Pro for Workstations
    "NW6C2-QMPVW-D7KKK-3GKT6-VCFB2",  // Windows 10/11 Education
    "VDYBN-27WPP-V4HQT-9VMD4-VMK7H",  // Windows Server 2022 Standard
    "W269N-WFGWX-YVC9B-4J6C9-T83GX",  // Windows 10/11 Pro
    "WC2BQ-8NRM3-FDDYY-2BFGV-KHKQY",  // Windows Server 2016 Standard
    "WMDGN-G9PQG-XVVXX-R3X43-63DFG",  // Windows Server 2019 Datacenter
    "WNMTR-4C88C-JK8YV-HQ7T2-76DF9",  // Windows 10 Enterprise LTSB 2015
    "WX4NM-KYWYW-QJJR4-XV3QB-6VM33",  // Windows Server 2022 Datacenter
    "YVWGF-BXNMC-HTQYQ-CPQ99-66QFC",  // Windows 10/11 Pro Education N
    "YYVX9-NTFWV-6MDM3-9PT4T-4M68B",  // Windows 10/11 Enterprise G
};

}  // namespace

bool IsPublishedVolumeKey(std::string_view key) {
  if (key.size() != 29) return false;
  std::string upper(key);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::binary_search(std::begin(kPublishedVolumeKeys), std::end(kPublishedVolumeKeys), upper,
                            [](const std::string& a, const std::string& b) { return a < b; });
}
