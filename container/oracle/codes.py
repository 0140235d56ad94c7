"""The container's result codes and the exception that carries one."""

SUCCESS = 0
INVALID_ARGUMENT = 1
CODEC_ERROR = 2
CRC_ERROR = 3
WRONG_HEADER_OR_TAILER = 4
XML_PARSING_ERROR = 7


class SealError(Exception):
    def __init__(self, code, reason):
        super().__init__("code {}: {}".format(code, reason))
        self.code = code
        self.reason = reason
