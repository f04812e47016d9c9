/*
 * Records entity changes as a list of commands and later applies them to an EntityManager in the
 * order they were recorded. Command values are copied into one shared byte payload, and entities
 * created by the buffer are known by negative placeholder indices until Playback maps them to real
 * ones. A buffer is played back once; after that, recording throws until ResetIfUnshared succeeds.
 */
#include "platform/ecs/EntityCommandBuffer.h"

namespace VORN::Platform::Ecs {

namespace {
// Indexed by the numeric value of Op, so the order must follow its enumerators. AddComponent
// appears twice because adding with and without a value are separate kinds that share a name in
// messages.
const char* OpName(int op) {
  static const char* const names[] = {"CreateEntity", "DestroyEntity", "AddComponent", "AddComponent", "SetComponent", "RemoveComponent", "AppendToBuffer",
                                      "SetSharedComponent", "AddSharedComponent"};
  return names[op];
}
}  // namespace

EntityCommandBuffer::EntityCommandBuffer() : m_state(std::make_shared<State>()) {}

EntityCommandBuffer::State& EntityCommandBuffer::Writable() {
  if (m_state->PlayedBack) throw EcsInvalidOperationError("EntityCommandBuffer: recording into a buffer that was already played back");
  return *m_state;
}

// Reads 0 once Playback has run, even if it threw, because the commands are emptied on the way
// out.
std::int32_t EntityCommandBuffer::CommandCount() const noexcept { return static_cast<std::int32_t>(m_state->Commands.size()); }
bool EntityCommandBuffer::IsPlayedBack() const noexcept { return m_state->PlayedBack; }

bool EntityCommandBuffer::ResetIfUnshared() noexcept {
  // Refuses while another owner shares the state, since that owner would see a played-back buffer
  // turn recordable again. Clearing the vectors keeps their capacity for the next recording.
  if (!m_state->PlayedBack || m_state.use_count() != 1) return false;
  m_state->Commands.clear();
  m_state->Payload.clear();
  m_state->Placeholders = 0;
  m_state->PlayedBack = false;
  return true;
}

Entity EntityCommandBuffer::CreateEntity(EntityArchetype archetype) {
  // Playback takes an archetype that was never created to mean the overload without one, so such a
  // value is rejected here instead of being silently treated that way.
  if (!archetype.IsCreated()) throw EcsArgumentError("EntityCommandBuffer: CreateEntity with an archetype that was never created");
  State& state = Writable();
  if (state.Placeholders == INT32_MAX) throw EcsInvalidOperationError("EntityCommandBuffer: too many created entities");
  // Placeholders count down from {-1, 0}, and the limit test above keeps the counter from
  // overflowing.
  const Entity placeholder{-(++state.Placeholders), 0};
  // Kind is not set here, so Command's default has to be Op::CreateEntity.
  Command command;
  command.Target = placeholder;
  command.Archetype = archetype;
  state.Commands.push_back(command);
  return placeholder;
}

Entity EntityCommandBuffer::CreateEntity() {
  State& state = Writable();
  if (state.Placeholders == INT32_MAX) throw EcsInvalidOperationError("EntityCommandBuffer: too many created entities");
  const Entity placeholder{-(++state.Placeholders), 0};
  Command command;
  command.Target = placeholder;
  state.Commands.push_back(command);
  return placeholder;
}

void EntityCommandBuffer::DestroyEntity(Entity entity) { Record(Op::DestroyEntity, entity, -1, nullptr, 0); }

void EntityCommandBuffer::Record(Op kind, Entity entity, TypeIndex type, const void* data, std::size_t size) {
  State& state = Writable();
  // Accepts the placeholder numbers handed out so far, which keeps Playback's index into the
  // created entities in range: after two creations -1 and -2 pass and -3 throws. Widening to 64
  // bits lets even INT32_MIN be negated without overflow. Real entities are not checked until
  // Playback.
  if (entity.Index < 0 && -static_cast<std::int64_t>(entity.Index) > state.Placeholders) {
    throw EcsArgumentError("EntityCommandBuffer: " + entity.ToString() + " is a placeholder of another command buffer");
  }
  Command command;
  command.Kind = kind;
  command.Target = entity;
  command.Type = type;
  if (size > 0) {
    if (state.Payload.size() + size > UINT32_MAX) throw EcsInvalidOperationError("EntityCommandBuffer: more than 4 GiB of recorded values");
    command.DataOffset = static_cast<std::uint32_t>(state.Payload.size());
    command.DataSize = static_cast<std::uint32_t>(size);
    const auto* bytes = static_cast<const std::byte*>(data);
    state.Payload.insert(state.Payload.end(), bytes, bytes + size);
  }
  state.Commands.push_back(command);
}

void EntityCommandBuffer::Playback(EntityManager& manager) {
  if (m_state->PlayedBack) throw EcsInvalidOperationError("EntityCommandBuffer: the buffer was already played back");
  // Recording is over whether or not playback succeeds; the commands are emptied after it either
  // way (their storage stays for a reset buffer). Nothing that playback calls can record here.
  m_state->PlayedBack = true;
  State& state = *m_state;
  struct Emptied {
    State& state;
    ~Emptied() {
      state.Commands.clear();
      state.Payload.clear();
      state.Placeholders = 0;
    }
  } emptied{state};

  std::vector<Entity>& created = state.Created;
  created.assign(static_cast<std::size_t>(state.Placeholders), Entity{});
  // Placeholder -3 maps to slot 2. Its creation was recorded before any command that uses it, so
  // the slot is filled by then.
  auto resolve = [&](Entity entity) { return entity.Index < 0 ? created[static_cast<std::size_t>(-entity.Index - 1)] : entity; };
  for (std::size_t i = 0; i < state.Commands.size(); ++i) {
    const Command& command = state.Commands[i];
    if (command.Kind == Op::CreateEntity) {
      if (command.Archetype.IsCreated() && !manager.Owns(command.Archetype)) {
        throw EcsArgumentError("EntityCommandBuffer: command " + std::to_string(i) + " (CreateEntity) names an archetype of another world");
      }
      created[static_cast<std::size_t>(-command.Target.Index - 1)] =
          command.Archetype.IsCreated() ? manager.CreateEntity(command.Archetype) : manager.CreateEntity();
      continue;
    }
    const Entity target = resolve(command.Target);
    // Checked for each command as it runs, because an earlier one may have destroyed the target:
    // destroying an entity twice in one buffer throws here. Commands already applied stay applied.
    if (!manager.Exists(target)) {
      throw EcsArgumentError("EntityCommandBuffer: command " + std::to_string(i) + " (" + OpName(static_cast<int>(command.Kind)) +
                             ") names entity " + target.ToString() + ", which does not exist");
    }
    const std::byte* data = state.Payload.data() + command.DataOffset;
    switch (command.Kind) {
      case Op::DestroyEntity: manager.DestroyEntity(target); break;
      case Op::AddComponent: manager.AddType(target, command.Type); break;
      case Op::AddComponentData:
        // The type has to be added before Locate asks for its memory, and adding it may move the
        // entity, so an address taken earlier could be stale.
        manager.AddType(target, command.Type);
        std::memcpy(manager.Locate(target, command.Type), data, command.DataSize);
        break;
      case Op::SetComponent: std::memcpy(manager.Locate(target, command.Type), data, command.DataSize); break;
      case Op::RemoveComponent: manager.RemoveType(target, command.Type); break;
      case Op::AppendToBuffer: {
        BufferHeader* header = reinterpret_cast<BufferHeader*>(manager.Locate(target, command.Type));
        Detail::AppendBufferElement(header, data, static_cast<std::int32_t>(command.DataSize));
        break;
      }
      case Op::SetSharedComponent: manager.SetShared(target, command.Type, data); break;
      case Op::AddSharedComponent:
        manager.AddType(target, command.Type);
        manager.SetShared(target, command.Type, data);
        break;
      // Handled before the switch, as a creation has no existing target to resolve.
      case Op::CreateEntity: break;
    }
  }
}

}  // namespace VORN::Platform::Ecs
