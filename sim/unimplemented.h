#pragma once
// Every slot of a suite table the simulated host hands out holds a function: a call through a
// slot it does not implement is recorded as misuse and fails, instead of jumping through null.

#include "ae_sdk.h"

namespace tfx::sim {

// Sets every empty slot of the table.
void FillUnimplemented(AEGP_CommandSuite1& table);
void FillUnimplemented(AEGP_RegisterSuite5& table);
void FillUnimplemented(AEGP_PersistentDataSuite3& table);
void FillUnimplemented(AEGP_UtilitySuite6& table);
void FillUnimplemented(AEGP_MemorySuite1& table);
void FillUnimplemented(PFAppSuite6& table);
void FillUnimplemented(AEGP_ItemSuite8& table);
void FillUnimplemented(AEGP_CompSuite10& table);
void FillUnimplemented(AEGP_CollectionSuite2& table);
void FillUnimplemented(AEGP_LayerSuite8& table);
void FillUnimplemented(AEGP_EffectSuite4& table);
void FillUnimplemented(AEGP_LayerRenderOptionsSuite2& table);
void FillUnimplemented(AEGP_RenderSuite5& table);
void FillUnimplemented(AEGP_WorldSuite3& table);
void FillUnimplemented(AEGP_StreamSuite2& table);
void FillUnimplemented(AEGP_StreamSuite4& table);
void FillUnimplemented(AEGP_KeyframeSuite4& table);
void FillUnimplemented(AEGP_MarkerSuite3& table);

// True when no slot of the table is empty.
bool AllSlotsFilled(const void* table, size_t size);

}  // namespace tfx::sim
