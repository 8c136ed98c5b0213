// Fuzz target: the hard-drive cache's index. The input becomes "HDCache.xml" of a small cache with
// a few entry files and canary files beside the folder and below it; the cache initialises, stores,
// reads, deletes and evicts, and the canaries must survive untouched.
#include "gameframework/GFHardDriveCache.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// A file that cannot be opened is skipped without a report.
void s_fn_vWrite(const std::string &_roPath, const std::string &_roBytes)
{
    if (FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "wb"))
    {
        fwrite(_roBytes.data(), 1, _roBytes.size(), pFile);
        fclose(pFile);
    }
}

// A missing file reads as empty text, which differs from the 300 canary bytes, so deletion counts
// as damage too.
std::string s_fn_oRead(const std::string &_roPath)
{
    std::string o;
    if (FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "rb"))
    {
        char a_c[256];
        size_t n;
        while ((n = fread(a_c, 1, sizeof(a_c), pFile)) > 0)
            o.append(a_c, n);
        fclose(pFile);
    }
    return o;
}

// The temporary name is first taken as a file, then replaced by a folder of the same name. This
// happens once, and later inputs reuse the folder.
const std::string &s_fn_roRoot()
{
    static const std::string s_oRoot = [] {
        std::string o = Plat_fn_oMakeTempFile("zvhdc");
        Plat_fn_bRemoveFile(o.c_str());
        Plat_fn_bMakeDirectory(o.c_str());
        return o;
    }();
    return s_oRoot;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    const std::string &roRoot = s_fn_roRoot();
    std::string oCache = roRoot + "/Cache";
    Plat_fn_bMakeDirectory(oCache.c_str());
    Plat_fn_bMakeDirectory((oCache + "/sub").c_str());
    std::vector<Plat_SDirEntry> oOld;
    Plat_fn_bListDirectory(oCache.c_str(), oOld);
    // Removes what the previous input left, so its entries do not leak into this run. Folders
    // stay, among them the one holding a canary.
    for (const Plat_SDirEntry &ro : oOld)
        if (!ro.m_bIsDirectory)
            Plat_fn_bRemoveFile((oCache + "/" + ro.m_oName).c_str());

    const std::string oCanary(300, 'c');
    const char *a_szCanaries[] = {"/canary.hdc", "/canary.txt", "/Cache/sub/canary.hdc"};
    for (const char *sz : a_szCanaries)
        s_fn_vWrite(roRoot + sz, oCanary);
    s_fn_vWrite(roRoot + "/HDCacheConf.xml", "<hdcache_params><cache_size>400</cache_size><write_access>1</write_access>"
                                             "<read_access>1</read_access></hdcache_params>");
    // The canary.hdc written here is an ordinary entry inside the cache. It may be deleted or
    // evicted and is not among the files checked at the end.
    for (const char *sz : {"a.hdc", "b.hdc", "c.hdc", "canary.hdc"})
        s_fn_vWrite(oCache + "/" + sz, std::string(120, 'e'));
    s_fn_vWrite(oCache + "/HDCache.xml", std::string((const char *)_pData, _uiSize));

    {
        // The limit is 400 bytes and the three blocks written below total 450, so they cannot all
        // stay. The enclosing braces destroy the cache before the canaries are compared, which
        // includes anything its destructor writes.
        GFHardDriveCache oHd(oCache.c_str(), roRoot.c_str(), 400);
        if (oHd.Initialize())
        {
            std::string oBlock(150, 'n');
            oHd.Write("new:1", oBlock.data(), (ui32x)oBlock.size());
            ui32x uiSize = 0;
            // The caller owns the returned array; delete[] accepts null when nothing was read.
            delete[] oHd.Read("a", uiSize);
            delete[] oHd.Read("../canary", uiSize);
            oHd.Write("new:2", oBlock.data(), (ui32x)oBlock.size());
            oHd.Delete("b");
            oHd.Delete("canary");
            oHd.Write("new:3", oBlock.data(), (ui32x)oBlock.size());
        }
    }
    for (const char *sz : a_szCanaries)
        if (s_fn_oRead(roRoot + sz) != oCanary)
            std::abort();
    return 0;
}
