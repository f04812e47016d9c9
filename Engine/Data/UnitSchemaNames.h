// Names by which the system's messages, logs and readers spell values of the unit, ability and
// validator schemas.
//
// The names are fixed by the data: the validator catalog matches its own kinds to the schema's
// validator kinds by name, logs print AI behaviour types in their code form, and the loader
// turns the superseded ability button image into the icon name stored in its place.
#pragma once

#include <string>

#include "vorn/engine/ability.pb.h"
#include "vorn/engine/unit.pb.h"
#include "vorn/engine/validator.pb.h"

namespace VORN::Engine::Data {

// The kind of a validator: its member name in PascalCase ("UnitWithinRange" ... "PointOnCliff",
// "Expression"); "None" for no kind, or for a number that is no member.
std::string ValidatorKindName(vorn::engine::proto::Validator::OneofValidatorTypeCase kind);

// An AI behaviour type in the form messages and logs print it: "DoNothing", "GenericControllableUnit",
// "TdHero" ... "TdCreepNoEngage" ... "Wander"; a number the enum does not name prints as its
// decimal text.
std::string BehaviorTypeName(vorn::engine::proto::BehaviorComponent::BehaviorType type);

// The command-card icon name that stands for a superseded button image: the value's name
// without the enum's own prefix, each underscore-separated word capitalised and the
// underscores dropped ("CannonV2", "DArrow", "Unknown"); a number the enum does not name gives
// its decimal text.
std::string CommandCardIconName(vorn::engine::proto::Ability::UiButtonImageType image);

}  // namespace VORN::Engine::Data
