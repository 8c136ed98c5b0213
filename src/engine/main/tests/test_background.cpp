// Background loading: the worker's result, the finish hook, pause and cancel through the
// checkpoint hook, and a stress run with the main thread creating and dropping objects.
#include "TestNif.h"
#include "engine/main/NiExtraData.h"
#include <atomic>
#include <thread>

namespace
{
class HookedStream : public NiStream
{
public:
    void OnBackgroundLoadEnd() override
    {
        m_iEnds++;
        m_kThread = std::this_thread::get_id();
    }
    std::atomic<i32x> m_iEnds{0};
    std::thread::id m_kThread;
};

// A scene file of several extra data under one named object, in the test's temp folder.
std::string fn_kWriteScene(const char *_pcName, ui32x _uiExtra)
{
    NiPointer<TestNamed> spRoot = new TestNamed;
    spRoot->SetName("Root");
    for (ui32x ui = 0; ui < _uiExtra; ui++)
        spRoot->AddExtraData(new NiIntegerExtraData(i32x(ui)));
    std::string kPath = ::testing::TempDir() + _pcName;
    NiStream kStream;
    kStream.InsertObject(spRoot);
    EXPECT_TRUE(kStream.Save(kPath.c_str()));
    return kPath;
}

std::atomic<i32x> g_iPauseAt{-1};
std::atomic<i32x> g_iCancelAt{-1};

void fn_vRequestAtObject(NiStream &_rkStream, ui32x _uiObject)
{
    // Only during the object pass: its cursor is the object being loaded.
    if (_rkStream.GetLoadCursor() != i32x(_uiObject))
        return;
    if (g_iPauseAt.load() == i32x(_uiObject))
    {
        g_iPauseAt = -1;
        _rkStream.RequestBackgroundPause();
    }
    if (g_iCancelAt.load() == i32x(_uiObject))
    {
        g_iCancelAt = -1;
        _rkStream.RequestBackgroundCancel();
    }
}
} // namespace

TEST_F(NifTest, BackgroundLoadFinishesWithTheResult)
{
    std::string kPath = fn_kWriteScene("background_plain.nif", 3);
    HookedStream kStream;
    EXPECT_FALSE(kStream.BackgroundLoadFinish()); // idle: the stored result only
    ASSERT_TRUE(kStream.BackgroundLoadBegin(kPath.c_str()));
    EXPECT_FALSE(kStream.BackgroundLoadBegin(kPath.c_str())); // one load at a time
    // The worker has ended before the wait: the wait returns at once.
    kStream.WaitForBackgroundState(NiStream::IDLE);
    EXPECT_TRUE(kStream.BackgroundLoadFinish());
    EXPECT_EQ(kStream.GetBackgroundLoadState(), NiStream::IDLE);
    EXPECT_TRUE(kStream.BackgroundLoadFinish()); // a second call: idle, same result
    EXPECT_EQ(kStream.m_iEnds.load(), 1);
    EXPECT_NE(kStream.m_kThread, std::this_thread::get_id());
    ASSERT_EQ(kStream.GetRootObjectCount(), 1u);
    EXPECT_EQ(static_cast<TestNamed *>(kStream.GetRootObjectAt(0))->GetExtraDataCount(), 3u);

    // A missing file: the finish hook still runs and the result is false.
    ASSERT_TRUE(kStream.BackgroundLoadBegin("no/such/scene.nif"));
    EXPECT_FALSE(kStream.BackgroundLoadFinish());
    EXPECT_EQ(kStream.GetLastError(), 1u);
    EXPECT_EQ(kStream.m_iEnds.load(), 2);
}

TEST_F(NifTest, BackgroundLoadPausesAndResumesOnFinish)
{
    std::string kPath = fn_kWriteScene("background_pause.nif", 4);
    NiStream kStream;
    kStream.SetCheckpointFunction(&fn_vRequestAtObject);
    g_iPauseAt = 2;
    ASSERT_TRUE(kStream.BackgroundLoadBegin(kPath.c_str()));
    kStream.WaitForBackgroundState(NiStream::PAUSED);
    EXPECT_EQ(kStream.GetBackgroundLoadState(), NiStream::PAUSED);
    EXPECT_EQ(kStream.GetLoadCursor(), 2);
    EXPECT_TRUE(kStream.BackgroundLoadFinish());
    EXPECT_EQ(kStream.GetBackgroundLoadState(), NiStream::IDLE);
    EXPECT_EQ(kStream.GetRootObjectCount(), 1u);
}

TEST_F(NifTest, BackgroundLoadCancelsAndKeepsNothing)
{
    std::string kPath = fn_kWriteScene("background_cancel.nif", 4);
    ui32x uiObjectsBefore = NiRefObject::GetTotalObjectCount();
    {
        NiStream kStream;
        kStream.SetCheckpointFunction(&fn_vRequestAtObject);
        // Paused first, then cancelled while paused.
        g_iPauseAt = 1;
        ASSERT_TRUE(kStream.BackgroundLoadBegin(kPath.c_str()));
        kStream.WaitForBackgroundState(NiStream::PAUSED);
        kStream.RequestBackgroundCancel();
        EXPECT_FALSE(kStream.BackgroundLoadFinish());
        EXPECT_EQ(kStream.GetRootObjectCount(), 0u);

        // Cancelled from the worker's own checkpoint.
        g_iCancelAt = 3;
        ASSERT_TRUE(kStream.BackgroundLoadBegin(kPath.c_str()));
        EXPECT_FALSE(kStream.BackgroundLoadFinish());
        EXPECT_EQ(kStream.GetRootObjectCount(), 0u);
    }
    EXPECT_EQ(NiRefObject::GetTotalObjectCount(), uiObjectsBefore);
}

TEST_F(NifTest, BackgroundLoadsBesideAMainThreadThatCreatesAndDropsObjects)
{
    std::string kPath = fn_kWriteScene("background_stress.nif", 40);
    NiPointer<TestNamed> spShared = new TestNamed;
    spShared->AddExtraData(new NiStringExtraData("shared"));
    for (int iRound = 0; iRound < 5; iRound++)
    {
        NiStream akStreams[3];
        for (NiStream &rkStream : akStreams)
            ASSERT_TRUE(rkStream.BackgroundLoadBegin(kPath.c_str()));
        for (int i = 0; i < 200; i++)
        {
            NiPointer<NiObject> spClone = spShared->Clone();
            NiPointer<NiExtraData> spExtra = new NiFloatExtraData(f32x(i));
            NiPointer<NiExtraData> spAlias = spExtra;
        }
        for (NiStream &rkStream : akStreams)
        {
            EXPECT_TRUE(rkStream.BackgroundLoadFinish());
            EXPECT_EQ(static_cast<TestNamed *>(rkStream.GetRootObjectAt(0))->GetExtraDataCount(), 40u);
        }
    }
}
