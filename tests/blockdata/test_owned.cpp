// The block's owned data: making, re-using and replacing outputs, giving them up, and their
// numbering.
#include "common.h"

using namespace blockdata;
using datakit::kTypeA;
using datakit::kTypePlain;

TEST_F(BlockDataTest, CreateDataReusesReplacesAndLeavesOtherBlocksDataAlone)
{
    CvxwEBlock* block = Append();
    CvxwEBlock* other = Append();
    CvxwEData* first = Output(block, u"First");
    CvxwEData* old = Output(block, u"Voltage");
    CvxwEData* last = Output(block, u"Last");
    CvxwEData* foreign = Output(other, u"Foreign");
    ASSERT_TRUE(first && old && last && foreign);

    // Re-use: same object, new label and key, outputs unchanged.
    EXPECT_EQ(block->CreateData(AsEData(first), &kTypeA, u"Renamed", u"k2", nullptr), first);
    EXPECT_EQ(tqkit::TakeBstr([&] { BSTR l = nullptr; first->GetLabel(&l); return l; }()), u"Renamed");
    EXPECT_EQ(first->GetKey(), u"k2");
    EXPECT_EQ(Outputs(block), (std::vector<CvxwEData*>{first, old, last}));

    // Replacement at the same position: the longer old name that begins with the request stays.
    const CtqComPtr<CvxwEData> keepOld(old);
    const GUID oldId = old->m_Id;
    old->SetNameRaw(u"Voltage Reading");
    CvxwEData* made = block->CreateData(AsEData(old), &kTypePlain, u"Voltage", u"k", nullptr);
    ASSERT_TRUE(made);
    EXPECT_NE(made, old);
    EXPECT_EQ(Outputs(block), (std::vector<CvxwEData*>{first, made, last}));
    EXPECT_EQ(made->GetNameText(), u"Voltage Reading");
    EXPECT_EQ(made->m_Label, u"Voltage");
    EXPECT_TRUE(IsEqualGUID(made->m_Id, oldId));
    EXPECT_TRUE(old->m_IsDeleted);
    EXPECT_EQ(task->LookupDataCache(block->GetElementIdentity(), old->GetElementIdentity()).get(),
              made->GetElementIdentity());

    // Another block's data: a new output, the offered one untouched.
    CvxwEData* fresh = block->CreateData(AsEData(foreign), &kTypeA, u"Mine", u"", nullptr);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, foreign);
    EXPECT_EQ(foreign->GetOwner(), other);
    EXPECT_FALSE(foreign->m_IsDeleted);
    EXPECT_EQ(foreign->GetNameText(), u"Foreign");
    EXPECT_EQ(Outputs(other), std::vector<CvxwEData*>{foreign});

    // No type, or a type that is no data type: nothing.
    EXPECT_EQ(block->CreateData(nullptr, &GUID_NULL, u"None", u"", nullptr), nullptr);
    EXPECT_EQ(Count(u"NULL type passed to create data"), 1u);
    EXPECT_EQ(block->CreateData(nullptr, &blocks::kFull, u"None", u"", nullptr), nullptr);
    EXPECT_EQ(Count(u"Failed to create data"), 1u);
    EXPECT_EQ(Outputs(block).size(), 4u);
}

TEST_F(BlockDataTest, RemoveOutputDataActsOnlyOnTheBlocksOwnData)
{
    CvxwEBlock* block = Append();
    CvxwEBlock* other = Append();
    CvxwEData* own = Output(block, u"Own");
    CvxwEData* foreign = Output(other, u"Foreign");
    block->RemoveOutputData(foreign);
    EXPECT_EQ(foreign->GetOwner(), other);
    EXPECT_FALSE(foreign->m_IsDeleted);
    EXPECT_EQ(Outputs(other), std::vector<CvxwEData*>{foreign});

    const CtqComPtr<CvxwEData> keep(own);
    block->RemoveOutputData(own);
    EXPECT_TRUE(Outputs(block).empty());
    EXPECT_EQ(own->GetOwner(), nullptr);
    EXPECT_EQ(own->GetCreator(), block);
    EXPECT_TRUE(own->m_IsDeleted);
    EXPECT_TRUE(block->m_OutputsChanged);
    block->RemoveOutputData(nullptr);
}

TEST_F(BlockDataTest, OutputsAreNumberedInListOrder)
{
    CvxwEBlock* block = Append();
    CvxwEData* a = Output(block, u"A");
    CvxwEData* b = Output(block, u"B");
    EXPECT_EQ(block->GetDataIndex(a), 0);
    EXPECT_EQ(block->GetDataIndex(b), 1);
    EXPECT_EQ(block->GetDataFromIndex(0), a);
    EXPECT_EQ(block->GetDataFromIndex(1), b);
    EXPECT_EQ(block->GetDataFromIndex(2), nullptr);
    CvxwEData* foreign = Output(Append(), u"F");
    EXPECT_EQ(block->GetDataIndex(foreign), -1);
    EXPECT_EQ(Count(u"Cound not find data."), 1u);
    EXPECT_EQ(block->MovingDataToGroup(nullptr), S_FALSE);
    EXPECT_EQ(block->RemovingGroup(nullptr), S_FALSE);
    EXPECT_EQ(block->MovingDataToGroup(AsEData(a)), S_OK);
    EXPECT_EQ(a->m_Label, u"");
    EXPECT_EQ(a->GetKey(), u"");
}
