// KGuid: one 128-bit globally unique identifier in the platform's GUID
// layout, made fresh by the platform generator and converted to and from the
// braced registry text form, e.g. "{6B29FC40-CA47-1067-B31D-00DD010662DA}":
// 38 characters, upper-case hexadecimal digits grouped 8-4-4-4-12.
//
// A value type that owns no resources. Nothing here throws.
#ifndef TALLYVAR_COLLECTOR_KGUID_H_
#define TALLYVAR_COLLECTOR_KGUID_H_

#include <guiddef.h>

class KGuid final {
 public:
  // Braced text, 38 characters, plus the terminator and slack.
  static const int kTextSize = 40;

  // All-zero value, empty text.
  KGuid();

  // Stores a fresh identifier from the platform generator: true. When the
  // generator fails: false, and the previous value is kept.
  virtual bool Generate();
  // Parses a braced text into the value: true. A null or empty text, or one
  // that does not convert to at most 47 UTF-16 characters: false with the
  // value unchanged. A text the platform's GUID text parser refuses (also the
  // name of a class registered on the machine): false with the value set to
  // all zero.
  virtual bool FromString(const char* text);
  // Stores the four components; data4 points to 8 bytes (null: all zero).
  virtual void Set(unsigned long data1, unsigned short data2, unsigned short data3, const unsigned char* data4);
  // True for this very object or an equal value.
  virtual bool IsEqual(const KGuid& other);
  // Copies the value of other (not its text). Returns this object.
  virtual KGuid& Assign(const KGuid& other);
  // FromString(text) with the result dropped. Returns this object.
  virtual KGuid& Assign(const char* text);
  // The stored value, valid as long as the object.
  virtual const GUID* GetPtr();
  virtual GUID Get();
  // The braced text of the value, kept in this object until the next
  // ToString. When the platform cannot produce it, the previous text (empty
  // if none was ever produced).
  virtual const char* ToString();
  virtual unsigned long GetData1();
  virtual unsigned short GetData2();
  virtual unsigned short GetData3();
  // Byte index of Data4 for an index from 0 to 7; 0 for any other.
  virtual unsigned char GetData4(unsigned int index);
  // True when every component is zero.
  virtual bool IsNull();

 private:
  GUID value_;
  char text_[kTextSize];
};

#endif  // TALLYVAR_COLLECTOR_KGUID_H_
