// Checking a Tallyvar licence from C#, through the C interface (P/Invoke).
// The same source serves .NET on Windows (tallyvar.dll) and Mono on Linux
// (libtallyvar.so.1, found as "tallyvar" through its libtallyvar.so link).
//
//   using (var verifier = new Tallyvar.Verifier()) {
//     verifier.AddKeyFile("vendor.pub");
//     verifier.SetProduct("Tallyvar Reports");
//     using (var result = verifier.VerifyFile("licence.txt"))
//       if (result.Valid && result.HasFeature("export")) { ... }
//   }
//
// A call the library cannot carry out throws TallyvarException with the
// library's status and its text; a verdict is no exception (Result.Status).
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Tallyvar {

public class TallyvarException : Exception {
  public int Status { get; private set; }
  public TallyvarException(int status) : base(Native.Text(status)) { Status = status; }
}

static class Native {
  const string Library = "tallyvar";
  const CallingConvention Cdecl = CallingConvention.Cdecl;

  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_abi_version();
  [DllImport(Library, CallingConvention = Cdecl)] static extern IntPtr tallyvar_status_text(int status);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_verifier_new(out IntPtr verifier);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_verifier_free(IntPtr verifier);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_verifier_add_key_file(IntPtr verifier, byte[] path);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_verifier_set_product(IntPtr verifier, byte[] product);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_verify_file(IntPtr verifier, byte[] path, out IntPtr result);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_verify_file_fingerprint(IntPtr verifier, byte[] path, byte[] fingerprint, UIntPtr length, out IntPtr result);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_result_free(IntPtr result);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_result_status(IntPtr result);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_result_has_feature(IntPtr result, byte[] name);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_result_customer(IntPtr result, out IntPtr customer);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_result_features(IntPtr result, out IntPtr features);
  [DllImport(Library, CallingConvention = Cdecl)] public static extern int tallyvar_result_expires(IntPtr result, out long expires);

  // The library's texts are UTF-8 (licence fields: ASCII).
  public static string Utf8At(IntPtr text) {
    if (text == IntPtr.Zero) return null;
    int length = 0;
    while (Marshal.ReadByte(text, length) != 0) ++length;
    var bytes = new byte[length];
    Marshal.Copy(text, bytes, 0, length);
    return Encoding.UTF8.GetString(bytes);
  }
  // A setting, path or name as the NUL-terminated UTF-8 the library reads.
  // One with a NUL inside would reach it cut short ("vendor.pub\0x" naming
  // vendor.pub), so it is refused.
  public static byte[] Utf8Z(string text) {
    if (text == null) throw new ArgumentNullException("text");
    if (text.IndexOf('\0') >= 0) throw new ArgumentException("a text with a NUL inside", "text");
    return Encoding.UTF8.GetBytes(text + "\0");
  }
  public static string Text(int status) { return Utf8At(tallyvar_status_text(status)); }
  public static int Check(int status) {
    if (status < 0) throw new TallyvarException(status);
    return status;
  }
}

public sealed class Result : IDisposable {
  public const long Never = long.MaxValue;
  IntPtr handle;
  internal Result(IntPtr handle) { this.handle = handle; }
  ~Result() { Dispose(); }
  public void Dispose() {
    if (handle != IntPtr.Zero) Native.tallyvar_result_free(handle);
    handle = IntPtr.Zero;
    GC.SuppressFinalize(this);
  }

  public int Status { get { return Native.Check(Native.tallyvar_result_status(handle)); } }
  public bool Valid { get { return Status == 0; } }
  public string Text { get { return Native.Text(Status); } }
  // Once the signature verified (not unreadable, unknown key or forged).
  public bool Signed { get { return Status > 3 || Status == 0; } }
  public bool HasFeature(string name) {
    return Native.Check(Native.tallyvar_result_has_feature(handle, Native.Utf8Z(name))) == 1;
  }
  public string Customer {
    get { IntPtr text; Native.Check(Native.tallyvar_result_customer(handle, out text)); return Native.Utf8At(text); }
  }
  public string[] Features {
    get {
      IntPtr text;
      Native.Check(Native.tallyvar_result_features(handle, out text));
      string list = Native.Utf8At(text);
      return list.Length == 0 ? new string[0] : list.Split(',');
    }
  }
  // Seconds since 1970 (UTC) of the last valid second, or Never.
  public long Expires {
    get { long expires; Native.Check(Native.tallyvar_result_expires(handle, out expires)); return expires; }
  }
}

public sealed class Verifier : IDisposable {
  IntPtr handle;
  public Verifier() {
    if (Native.tallyvar_abi_version() < 1) throw new InvalidOperationException("the Tallyvar library is too old");
    Native.Check(Native.tallyvar_verifier_new(out handle));
  }
  ~Verifier() { Dispose(); }
  public void Dispose() {
    if (handle != IntPtr.Zero) Native.tallyvar_verifier_free(handle);
    handle = IntPtr.Zero;
    GC.SuppressFinalize(this);
  }

  public void AddKeyFile(string path) { Native.Check(Native.tallyvar_verifier_add_key_file(handle, Native.Utf8Z(path))); }
  public void SetProduct(string product) { Native.Check(Native.tallyvar_verifier_set_product(handle, Native.Utf8Z(product))); }

  // Against this host's facts (Windows), or the fingerprint text given.
  public Result VerifyFile(string path, byte[] fingerprint = null) {
    IntPtr result;
    if (fingerprint == null)
      Native.Check(Native.tallyvar_verify_file(handle, Native.Utf8Z(path), out result));
    else
      Native.Check(Native.tallyvar_verify_file_fingerprint(handle, Native.Utf8Z(path), fingerprint,
                                                          new UIntPtr((ulong)fingerprint.Length), out result));
    return new Result(result);
  }
}

}  // namespace Tallyvar
