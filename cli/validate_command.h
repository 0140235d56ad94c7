// tallyvar validate: checks one IPv4 address or subnet-mask text with the
// network library's address validator.
#ifndef TALLYVAR_CLI_VALIDATE_COMMAND_H_
#define TALLYVAR_CLI_VALIDATE_COMMAND_H_

struct CommandIo;

// validate TEXT [--mask] [--classes ABCDE] [--loopback] [--high-reserved]
//          [--strict] [--normalize]
// Exit 0 when the text is valid under the rules, 1 when it is not, 2 for a
// usage error (message on the error stream). With --normalize the text's
// leading zeros are removed first and the result printed on its own line
// (nothing is printed for a text that is not a dotted quad).
int RunValidate(int argc, char** argv, CommandIo& io);

#endif  // TALLYVAR_CLI_VALIDATE_COMMAND_H_
