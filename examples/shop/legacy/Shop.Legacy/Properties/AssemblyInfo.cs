using System.Reflection;
using System.Runtime.InteropServices;

[assembly: AssemblyTitle("Shop.Legacy")]
[assembly: AssemblyCompany("Contoso Shop")]
[assembly: ComVisible(false)]
[assembly: Guid("0b7e6c1a-2d3f-4e5a-8b9c-0d1e2f3a4b55")]
[assembly: AssemblyVersion("1.4.0.0")]
[assembly: AssemblyFileVersion("1.4.0.0")]
