// CheckLicence VENDOR.pub LICENCE PRODUCT [FINGERPRINT]: checks a licence as
// examples/c/check_licence.c does. Exit status 0 valid, 1 not valid here,
// 2 the check could not be made.
//   mcs -out:CheckLicence.exe Tallyvar.cs CheckLicence.cs && mono CheckLicence.exe ...
using System;
using System.IO;

static class CheckLicence {
  static int Main(string[] args) {
    if (args.Length < 3 || args.Length > 4) {
      Console.Error.WriteLine("usage: CheckLicence VENDOR.pub LICENCE PRODUCT [FINGERPRINT]");
      return 2;
    }
    try {
      using (var verifier = new Tallyvar.Verifier()) {
        verifier.AddKeyFile(args[0]);
        verifier.SetProduct(args[2]);
        byte[] fingerprint = args.Length == 4 ? File.ReadAllBytes(args[3]) : null;
        using (var result = verifier.VerifyFile(args[1], fingerprint)) {
          Console.WriteLine("licence: " + result.Text);
          if (result.Signed) {
            Console.WriteLine("customer: " + result.Customer);
            Console.WriteLine("features: " + string.Join(",", result.Features));
            Console.WriteLine("expires: " + (result.Expires == Tallyvar.Result.Never ? "never" : result.Expires.ToString()));
          }
          Console.WriteLine("feature export: " + (result.HasFeature("export") ? "yes" : "no"));
          return result.Valid ? 0 : 1;
        }
      }
    } catch (Tallyvar.TallyvarException e) {
      Console.Error.WriteLine("CheckLicence: " + e.Message);
      return 2;
    }
  }
}
