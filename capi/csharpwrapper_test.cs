// The C# example's wrapper (examples/csharp/Tallyvar.cs) against the library
// of this build: a NUL-terminated argument with a NUL inside is refused, not
// passed to the library cut at the NUL. Run by csharpwrapper_test.sh with
// the path of a vendor public key; exits with the number of failed cases.
using System;

class CSharpWrapperTest {
  static int Main(string[] args) {
    string key = args[0];
    int failed = 0;
    using (var verifier = new Tallyvar.Verifier()) {
      var cases = new[] {
        new { Call = "AddKeyFile", Text = key + "\0.old", Run = (Action<string>)(t => verifier.AddKeyFile(t)) },
        new { Call = "SetProduct", Text = "Reports\0 Trial", Run = (Action<string>)(t => verifier.SetProduct(t)) },
        new { Call = "VerifyFile", Text = key + "\0.licence",
              Run = (Action<string>)(t => verifier.VerifyFile(t, new byte[] { 0x41 }).Dispose()) },
      };
      foreach (var c in cases) {
        try {
          c.Run(c.Text);
          Console.WriteLine("FAILED: " + c.Call + " took \"" + c.Text.Replace("\0", "\\0") + "\"");
          ++failed;
        } catch (ArgumentException) {
        } catch (Tallyvar.TallyvarException e) {
          Console.WriteLine("FAILED: " + c.Call + " passed \"" + c.Text.Replace("\0", "\\0") + "\" on: " + e.Message);
          ++failed;
        }
      }
    }
    return failed;
  }
}
