// A MAC address as staff type it into a search: 12 hex digits in either
// case, bare ("001A2B3C4D5E"), as six pairs joined by one kind of separator
// throughout ("00-1A-2B-3C-4D-5E", "00:1a:2b:3c:4d:5e"), or as three groups
// of four joined by dots ("001a.2b3c.4d5e"); white space around it is
// ignored. Read in time linear in the text; anything else is no MAC.
#ifndef TALLYVAR_REGISTER_MACADDRESS_H_
#define TALLYVAR_REGISTER_MACADDRESS_H_

#include <string>
#include <string_view>
#include <vector>

// The address as 12 upper-case hex digits (the form the collector writes),
// or false.
bool ReadMacAddress(std::string_view typed, std::string* digits);

// The texts a fingerprint's host.macaddress may hold for the address of
// these 12 upper-case digits: bare, in pairs joined by '-' (as Windows
// shows it) or ':', each in upper and lower case (once, when the digits
// hold no letter). The bare upper-case form is first.
std::vector<std::string> MacAddressForms(const std::string& digits);

#endif  // TALLYVAR_REGISTER_MACADDRESS_H_
