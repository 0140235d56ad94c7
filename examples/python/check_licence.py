"""check_licence.py VENDOR.pub LICENCE PRODUCT [FINGERPRINT]

Checks a licence through the Tallyvar library, as examples/c/check_licence.c
does: against this machine (Windows) or the fingerprint file. Exit status 0
valid, 1 not valid here, 2 the check could not be made.
"""
import sys

import tallyvar


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__.splitlines()[0], file=sys.stderr)
        return 2
    try:
        with tallyvar.Verifier() as verifier:
            verifier.add_key_file(argv[1])
            verifier.set_product(argv[3])
            fingerprint = open(argv[4], "rb").read() if len(argv) == 5 else None
            with verifier.verify_file(argv[2], fingerprint) as result:
                print("licence:", result.text)
                if result.signed:
                    print("customer:", result.customer)
                    print("features:", ",".join(result.features))
                    print("expires:", "never" if result.expires is None else result.expires)
                    for name, state in result.facts:
                        print("fact:", name, state)
                print("feature export:", "yes" if result.has_feature("export") else "no")
                return 0 if result.valid else 1
    except tallyvar.TallyvarError as error:
        print("check_licence.py:", error.text, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
