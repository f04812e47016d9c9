#pragma once
// The scripts' side of the UI binding: the global table ZENDO.
//
//   ZENDO.ComponentType                        -- Text 0, GlyphonVexo 1, InputField 2, Button 3,
//                                                 Dropdown 4, WorldObjectButton 5
//   ZENDO.Collector.Collect(object)            -- {consumers, producers, emitters}, or {}
//   ZENDO.ViewBinding.GetAdapters(object)      -- the groups of the object's ViewBinding
//   ZENDO.ViewBinding.createAdapter(object, componentType, bindTo)
//                                              -- a raw adapter for the element of that kind on
//                                                 the object, or nil
//   ZENDO.Context(ops, target)                 -- runs (require 'Framework.ZENDO.zendo').bind(ops,
//                                                 target); returns a value with Dispose()
//
// An adapter reads BindTo and target (its scene object), takes Value (write-only: a text or nil;
// an integer for a drop-down; a table of texts for a drop-down's options) and keeps OnValueChange
// and OnAction (a function or nil). The same adapter is the same Lua value in every group. An
// adapter whose view was destroyed raises an error on any use. Errors name the member and the
// adapter ("ZENDO: ...").

struct lua_State;

namespace VORN::BrackMoor::ZENDO {

// Adds ZENDO to a new environment over the QuarneManager's world.
void BindZendo(lua_State* L);
// Registers BindZendo with the QuarneManager (idempotent).
void RegisterZendoBinder();

}  // namespace VORN::BrackMoor::ZENDO
