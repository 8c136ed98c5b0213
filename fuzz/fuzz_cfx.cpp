// Fuzz target: a shader program source (".cfx") read by the shader bank, with its
// "//GFInclude" lines. The bytes become one file beside a fixed one that includes it back; in
// the bytes "@S" names the file itself and "@F" the fixed one, so chains, cycles and missing
// files are all within reach.
#include "basic/Assert.h"
#include "gfshader/GFShaderBank.h"
#include "platform/Plat_Path.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
void Replace(std::string &_rs, const std::string &_rsFrom, const std::string &_rsTo)
{
    for (size_t ui = _rs.find(_rsFrom); ui != std::string::npos; ui = _rs.find(_rsFrom, ui + _rsTo.size()))
        _rs.replace(ui, _rsFrom.size(), _rsTo);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    static const std::string s_sFolder = [] {
        std::string s = Plat_fn_oMakeTempFile("zvcfx");
        Plat_fn_bRemoveFile(s.c_str());
        Plat_fn_bMakeDirectory(s.c_str());
        fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog);
        return s;
    }();
    const std::string sSelf = s_sFolder + "/self.cfx", sFixed = s_sFolder + "/fixed.cfx";
    static const bool s_bFixed = [&] {
        if (FILE *pf = Plat_fn_pfOpen(sFixed.c_str(), "wb"))
        {
            const std::string s = "float4 Fixed;\n//GFInclude \"" + sSelf + "\"\n//GFInclude \"" + sFixed + "\"\n";
            std::fwrite(s.data(), 1, s.size(), pf);
            std::fclose(pf);
        }
        return true;
    }();
    (void)s_bFixed;
    std::string sBytes(reinterpret_cast<const char *>(_pData), _uiSize);
    Replace(sBytes, "@S", sSelf);
    Replace(sBytes, "@F", sFixed);
    if (FILE *pf = Plat_fn_pfOpen(sSelf.c_str(), "wb"))
    {
        std::fwrite(sBytes.data(), 1, sBytes.size(), pf);
        std::fclose(pf);
    }
    std::string sText;
    GFShaderBank::LoadSourceFile(sSelf.c_str(), sText);
    GFShaderBank::LoadSourceFile(sFixed.c_str(), sText);
    return 0;
}
