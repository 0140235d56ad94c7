// Where the register lives, what kind of place a location names, and how a
// message may name it.
//
// A location is a PostgreSQL connection string when it is a postgresql:// or
// postgres:// URI (the scheme in any case), or when it holds '=' anywhere
// (libpq's keyword=value form, whatever its keywords and their case); a path
// that starts with "/", "./" or "../" is always a file. Anything else is an SQLite
// file's path: a file whose name holds '=' is written "./a=b.sqlite". The
// rule is one test of the text, so that a connection string, which may hold
// a password, is never taken for a file's name and created on the disk.
#ifndef TALLYVAR_REGISTER_LOCATION_H_
#define TALLYVAR_REGISTER_LOCATION_H_

#include <string>

// Where the register lives, from --db (when given), else the environment's
// TALLYVAR_REGISTER, else $XDG_DATA_HOME/tallyvar/register.sqlite (HOME's
// .local/share when XDG_DATA_HOME is unset or empty). "" when none of them
// names a place (no HOME either).
std::string RegisterLocation(const std::string* given);

// Whether a location names a PostgreSQL server (the rule above).
bool IsPostgresLocation(const std::string& location);

// The location as a message may name it: an SQLite path as it is; a
// connection string with its secrets replaced by "***": a URI's user
// information after ':', the value of a password or sslpassword keyword or
// query parameter, and the whole of any pair whose keyword is not one of
// libpq's plain ones (host, port, dbname, user, sslmode, ...), since that may
// be a mistyped password or a piece of one. What of a keyword string cannot
// be read as keyword=value pairs is left out ("..."). Not escaped: the
// caller escapes it as any outside text.
std::string ShownLocation(const std::string& location);

#endif  // TALLYVAR_REGISTER_LOCATION_H_
