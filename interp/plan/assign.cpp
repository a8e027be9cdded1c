// interp/plan/assign.cpp — assignment statements done by their plan: "target op= right;",
// "x++;" and "x--;" on a numeric target reached by any access path (a variable, an element of
// an array of any shape, a member), "target = number;" into what its first store makes, and
// "target op= chain;" with calls on the right side.
#include <cstring>

#include "base/messages.h"
#include "interp/plan/place.h"

namespace {

constexpr int32_t MaxIndices = Limits::PlanSteps;

// The path after the statement's first token, p then after it; false when it is none a plan
// follows.
bool BuildTargetPath(AssignmentPlan* plan, CodeToken*& p) {
    AccessPath path;
    if (!BuildAccessPath(p, &path)) return false;
    if (path.length == 0) return true;
    plan->path = path.path;
    plan->indices = path.indices;
    plan->pathLength = path.length;
    plan->element = path.length == 1 && path.path[0].isIndex;
    plan->member = path.length == 1 && !path.path[0].isIndex;
    plan->indicesOnly = path.indexCount == path.length;
    return true;
}

}  // namespace

bool BuildAccessPath(CodeToken*& p, AccessPath* out) {
    Accessor path[MaxIndices];
    const NumberPlan* indices[MaxIndices];
    int32_t length = 0, count = 0;
    *out = {nullptr, nullptr, 0, 0};
    for (;;) {
        int32_t c = CodeOf(p);
        if (c != TokenCode::IndexOpen && c != TokenCode::Member) break;
        if (length == MaxIndices) return false;
        Accessor& a = path[length++];
        a.cache = {nullptr, nullptr, 0};
        a.place = 0;
        if (c == TokenCode::IndexOpen) {
            CodeToken* close = p->link;
            CodeToken* q = PeekNext(p);
            if (q == close) return false;
            const NumberPlan* index = KeptNumberPlan(q, close, 0);
            if (index->count == 0 || index->after != close) return false;
            a.isIndex = true;
            a.site = {nullptr, 0, 0, nullptr};
            indices[count++] = index;
            p = PeekNext(close);
        } else {
            const char* name = p->value.text;
            if (name == nullptr || name[0] == '\0') return false;
            a.isIndex = false;
            a.site = MemberSiteOf(name);
            p = PeekNext(p);
        }
    }
    if (length == 0) return true;
    auto* kept = static_cast<Accessor*>(PlanStorage(sizeof(Accessor) * length));
    for (int32_t k = 0; k < length; ++k) kept[k] = path[k];
    auto* keptIndices = static_cast<const NumberPlan**>(PlanStorage(sizeof(NumberPlan*) * (count > 0 ? count : 1)));
    for (int32_t k = 0; k < count; ++k) keptIndices[k] = indices[k];
    *out = {kept, keptIndices, static_cast<uint8_t>(length), static_cast<uint8_t>(count)};
    return true;
}

namespace {

// The plan of the statement at t, kept on t.
AssignmentPlan* BuildAssignment(CodeToken* t) {
    auto* plan = NewPlan<AssignmentPlan>(t, PlanKind::Assignment);
    plan->token = t;
    plan->slot = -1;
    // A whole local of this activation assigned in place (Step and Assign), the commonest target.
    int32_t slot = t->code == TokenCode::LocalSlot && t->value.number >= 0 ? t->value.number : -1;
    if (t->code != TokenCode::Value && t->code != TokenCode::LocalSlot) return plan;
    if (t->code == TokenCode::Value && t->value.variable->name == nullptr) return plan;  // a literal
    CodeToken* p = PeekNext(t);
    if (!BuildTargetPath(plan, p)) return plan;
    int32_t c = CodeOf(p);
    if (c == TokenCode::Increment || c == TokenCode::Decrement) {
        // "x++;" and "x--;": the old value that the walk would leave is dropped at once, so only
        // the step remains.
        int32_t a = CodeOf(PeekNext(p));
        if (!EndsExpression(a)) return plan;
        plan->form = AssignmentForm::Step;
        if (plan->pathLength == 0) plan->slot = slot;
        plan->code = c == TokenCode::Increment ? 1 : -1;
        plan->position = FollowNext(p, &plan->visited);
        if (a == TokenCode::Semicolon) plan->position = FollowNext(plan->position, &plan->visited);
        return plan;
    }
    int32_t code = c;
    if (TokenLevel(code) != 1) return plan;
    CodeToken* q = PeekNext(p);
    if (q == nullptr) return plan;
    plan->op = p;
    const NumberPlan* right = BeginsPlans(CodeOf(q)) ? KeptNumberPlan(q, nullptr, 1) : nullptr;
    if (right == nullptr || right->count == 0) {
        // A right side with calls, on a variable or an element: "target op= chain;".
        // (Any other path takes only a chain of leaf calls: RunPureChainAssignment.)
        const ChainPlan* chain = BuildChain(q, nullptr, 1);
        if (chain == nullptr) return plan;
        const CodeToken* visited = nullptr;
        CodeToken* next = ChainNext(chain, &visited);
        if (!EndsExpression(CodeOf(next))) return plan;
        plan->form = AssignmentForm::Chain;
        plan->code = code;
        plan->chain = chain;
        plan->visited = visited;
        plan->position = next;
        if (CodeOf(next) == TokenCode::Semicolon) plan->position = FollowNext(next, &plan->visited);
        return plan;
    }
    int32_t after = CodeOf(right->after);
    if ((code == TokenCode::Assign && after == TokenCode::Assign) || TokenLevel(after) != 0 ||
        after == TokenCode::Comma)
        return plan;
    plan->form = AssignmentForm::Assign;
    if (plan->pathLength == 0) plan->slot = slot;
    plan->code = code;
    plan->base = BinaryStepKind(OperatorRow(code).base);
    plan->baseCode = OperatorRow(code).base;
    plan->right = right;
    // The walk ends where the general one ends: past the expression, and past a ";" after it.
    plan->visited = right->visited;
    plan->position = right->next;
    if (after == TokenCode::Semicolon) plan->position = FollowNext(plan->position, &plan->visited);
    return plan;
}

// The numbers of the path's indices.
inline bool RunIndices(ScriptFunction* context, const AssignmentPlan* plan, Number* indices) {
    for (int32_t k = 0, n = 0; k < plan->pathLength; ++k) {
        if (!plan->path[k].isIndex) continue;
        if (!RunPlan(context, plan->indices[n], &indices[n])) return false;
        ++n;
    }
    return true;
}

// "a[i]" of a whole one-dimensional array of numbers: the element, made when it does not exist
// yet as the general walk's reference would make it (the rest of the statement cannot undo
// that, whichever walk finishes it). False, with nothing changed, for any other array.
inline bool ElementOf(ScriptFunction* context, const AssignmentPlan* plan, Variable* v, Place* place) {
    DataBlock* b = v->block;
    if (v->isElement || b->dimensions != 1 || b->type < TypeCode::Byte || b->data == nullptr) return false;
    Number index;
    if (!RunPlan(context, plan->indices[0], &index)) return false;
    int64_t at = static_cast<int64_t>(v->offset) + NumberAsInt(index);
    if (at < INT32_MIN || at > INT32_MAX) return false;
    if (at < b->minIndex || at >= static_cast<int64_t>(b->minIndex) + b->count)
        EnsureRange(b, static_cast<int32_t>(at), 1, false);
    *place = {nullptr, b, static_cast<int32_t>(at - b->minIndex)};
    return true;
}

// Where the statement stores: the variable, or what its path leads to.
inline bool TargetPlace(ScriptFunction* context, const AssignmentPlan* plan, Variable* v, Place* place) {
    if (plan->pathLength == 0) {
        if (v->block->dimensions != v->isElement || v->block->type < TypeCode::Byte) return false;
        *place = {v, nullptr, 0};
        return true;
    }
    if (plan->element) return ElementOf(context, plan, v, place);
    if (plan->member) {
        // "s.m" of a whole structure: its member, found again only when the list changed.
        const DataBlock* b = v->block;
        if (v->isElement || b->dimensions != 0 || b->type != TypeCode::Struct) return false;
        Variable* m = SiteMember(b->inlineElement.members, plan->path[0]);
        if (m == nullptr || m->block->dimensions != m->isElement || m->block->type < TypeCode::Byte) return false;
        *place = {m, nullptr, 0};
        return true;
    }
    Number indices[MaxIndices];
    if (!RunIndices(context, plan, indices)) return false;
    return (plan->indicesOnly && IndexedElement(v, indices, plan->pathLength, place)) ||
           FollowPath(v, plan->path, plan->pathLength, indices, place);
}

// The rest of the statement's walk once the general walk holds the target, the operator and the
// value on stack, standing at p (on the token after the value).
bool FinishAssignmentWalk(ScriptFunction* context, VariableStack* stack, CodeToken* p, CodeToken** position) {
    ApplyOperator(stack);
    int hasValue = 0;
    if (!ResumeEvaluation(context, stack, &p, nullptr, &hasValue, true, true, true))
        ReportError(66, static_cast<unsigned>(CodeOf(p)));
    if (hasValue) PopTop(stack);
    *position = p;
    return true;
}

}  // namespace

bool AssignedNumberOutOfLine(int32_t code, Number a, Number b, Number* r) { return AssignedNumber(code, a, b, r); }

const AssignmentPlan* PrefixStepPlan(CodeToken* t) {
    int32_t c = CodeOf(t);
    if (c != TokenCode::Increment && c != TokenCode::Decrement) return nullptr;
    CodeToken* target = PeekNext(t);
    int32_t tc = CodeOf(target);
    if (tc != TokenCode::Value && tc != TokenCode::LocalSlot) return nullptr;
    if (tc == TokenCode::Value && target->value.variable->name == nullptr) return nullptr;  // a literal
    auto* plan = static_cast<AssignmentPlan*>(PlanStorage(sizeof(AssignmentPlan)));
    *plan = AssignmentPlan{};
    plan->header.kind = PlanKind::Assignment;
    plan->token = target;
    plan->slot = -1;
    CodeToken* p = PeekNext(target);
    if (!BuildTargetPath(plan, p) || !EndsExpression(CodeOf(p))) return nullptr;
    // "++x;" and "--x;": the new value that the walk would leave is dropped at once, so only
    // the step remains, as for "x++;". The walk ends past the target, and past a ";" after it.
    plan->form = AssignmentForm::Step;
    if (plan->pathLength == 0 && tc == TokenCode::LocalSlot && target->value.number >= 0)
        plan->slot = target->value.number;
    plan->code = c == TokenCode::Increment ? 1 : -1;
    plan->position = FollowNext(t, &plan->visited);
    while (plan->position != p) {
        if (plan->position == nullptr) return nullptr;
        plan->position = FollowNext(plan->position, &plan->visited);
    }
    if (CodeOf(p) == TokenCode::Semicolon) plan->position = FollowNext(p, &plan->visited);
    return plan;
}

const AssignmentPlan* AssignmentPlanAt(CodeToken* t) {
    if (PlanHeader* h = FindPlan(t, PlanKind::Assignment)) return reinterpret_cast<AssignmentPlan*>(h);
    return BuildAssignment(t);
}

bool RunAssignmentOn(ScriptFunction* context, const AssignmentPlan* plan, Variable* v, CodeToken** position) {
    DataBlock* b = v->block;
    if (plan->pathLength == 0 && !v->isElement && b->dimensions == 0 && b->type >= TypeCode::Byte) {
        // A whole byte or float variable: its own element read and written in place.
        Number current;
        current.type = b->type;
        current.i = InlineNumberBits(b);
        Number stored;
        if (plan->form == AssignmentForm::Step) {
            AssignedNumber(TokenCode::AddAssign, current, IntNumber(plan->code), &stored);
        } else {
            Number right;
            if (!RunPlan(context, plan->right, &right) || !AssignedNumber(plan->code, current, right, &stored))
                return false;  // a zero divisor, a float the row refuses: the walk reports it
        }
        if (b->type == TypeCode::Byte)
            b->inlineElement.byteValue = static_cast<uint8_t>(stored.i);
        else
            b->inlineElement.intValue = stored.i;
        if (plan->visited != nullptr) LastVisitedToken = plan->visited;
        *position = plan->position;
        return true;
    }
    if (plan->element && plan->form == AssignmentForm::Assign && !v->isElement && b->dimensions == 1 &&
        b->data != nullptr && b->type >= TypeCode::Byte) {
        // "a[i] op= right;" on an element of a whole array of numbers, the commonest element
        // target: stored in place.
        Number index, right, stored;
        if (!RunPlan(context, plan->indices[0], &index)) return false;
        int64_t absolute = static_cast<int64_t>(v->offset) + NumberAsInt(index);
        if (absolute >= INT32_MIN && absolute <= INT32_MAX) [[likely]] {
            // An element that does not exist yet is made first, as the walk's reference makes it
            // (the rest of the statement cannot undo that, whichever walk finishes it).
            if (absolute < b->minIndex || absolute >= static_cast<int64_t>(b->minIndex) + b->count)
                EnsureRange(b, static_cast<int32_t>(absolute), 1, false);
            if (!RunPlan(context, plan->right, &right)) return false;
            int64_t at = absolute - b->minIndex;
            uint8_t* address = b->data + static_cast<size_t>(at) * b->elementSize;
            if (plan->code == TokenCode::Assign) {
                stored = ConvertNumber(right, b->type);
            } else {
                Number current;
                current.type = b->type;
                if (b->type == TypeCode::Byte)
                    current.i = *address;
                else
                    memcpy(&current.i, address, 4);
                if (!StepOperation(plan->base, current, right, &stored)) return false;
                stored = ConvertNumber(stored, b->type);
            }
            if (b->type == TypeCode::Byte) {
                *address = static_cast<uint8_t>(stored.i);
                // A string keeps its zero byte last.
                if (b->isString && b->data[b->count - 1] != 0) EnsureTerminator(b);
            } else {
                memcpy(address, &stored.i, 4);
            }
            if (plan->visited != nullptr) LastVisitedToken = plan->visited;
            *position = plan->position;
            return true;
        }
    }
    if (plan->form == AssignmentForm::Step) {
        // x += 1 (or -1) as the postfix step makes it.
        Place place;
        Number r;
        if (!TargetPlace(context, plan, v, &place) ||
            !AssignedNumber(TokenCode::AddAssign, ReadPlace(place), IntNumber(plan->code), &r))
            return false;
        WritePlace(place, r);
        if (plan->visited != nullptr) LastVisitedToken = plan->visited;
        *position = plan->position;
        return true;
    }
    Number right, stored;
    Place place;
    if (plan->member) {
        // "s.m op= number;" of a whole structure: its member, found again only when the list
        // changed; with "=", one the structure does not have yet is made with the number's type,
        // as AssignNewScalar makes it (found missing once, not twice).
        DataBlock* b = v->block;
        if (v->isElement || b->dimensions != 0 || b->type != TypeCode::Struct) return false;
        Variable* m = SiteMember(b->inlineElement.members, plan->path[0]);
        if (m == nullptr) {
            if (plan->code != TokenCode::Assign || !RunPlan(context, plan->right, &right)) return false;
            m = AddMemberAt(b->inlineElement.members, plan->path[0].site, right.type);
            PastPlan(plan->right);
            WriteNumber(m, right);
            if (plan->visited != nullptr) LastVisitedToken = plan->visited;
            *position = plan->position;
            return true;
        }
        if (m->block->dimensions != m->isElement || m->block->type < TypeCode::Byte) return false;
        place = {m, nullptr, 0};
    } else if (!TargetPlace(context, plan, v, &place)) {
        return false;
    }
    if (!RunPlan(context, plan->right, &right) || !AssignedNumber(plan->code, ReadPlace(place), right, &stored))
        return false;
    WritePlace(place, stored);
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    *position = plan->position;
    return true;
}

namespace {

// "target = number;" where the target is no number yet: an undefined scalar variable or member,
// a local this activation has not used, a member a structure does not have yet (made as the
// walk's member access makes it). It takes the number's type, as Assign types it.
bool AssignNewScalar(ScriptFunction* context, const AssignmentPlan* plan, CodeToken** position) {
    if (plan->form != AssignmentForm::Assign || plan->code != TokenCode::Assign) return false;
    if (plan->pathLength != 0 && !plan->member) return false;
    CodeToken* t = plan->token;
    Variable* target = PlainVariable(context, t);
    bool newLocal = target == nullptr;
    if (newLocal && (t->code != TokenCode::LocalSlot || t->value.number < 0)) return false;
    if (!newLocal) {
        DataBlock* b = target->block;
        if (target->isElement || b->dimensions != 0) return false;
        if (plan->member ? (b->type != TypeCode::Unknown && b->type != TypeCode::Struct) : b->type != TypeCode::Unknown)
            return false;
    }
    Variable* m = nullptr;
    if (plan->member && !newLocal && target->block->type == TypeCode::Struct) {
        m = SiteMember(MembersOf(target), plan->path[0]);
        if (m != nullptr && (m->isElement || m->block->dimensions != 0 || m->block->type != TypeCode::Unknown))
            return false;
    }
    Number right;
    if (!RunPlan(context, plan->right, &right)) return false;
    if (plan->member) {
        // s.m: an undefined s becomes a structure (a new local one at once), a missing m its new
        // member, of the number's type.
        if (newLocal)
            target = context->locals[t->value.number] = MakeStructure();
        else if (target->block->type == TypeCode::Unknown)
            SetType(target->block, TypeCode::Struct);
        target = m != nullptr ? m : AddMemberAt(MembersOf(target), plan->path[0].site, right.type);
    } else if (newLocal) {
        target = context->locals[t->value.number] = MakeScalar(nullptr, right.type, 0);
    }
    if (target->block->type != right.type) SetType(target->block, right.type);
    PastPlan(plan->right);
    WriteNumber(target, right);
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    *position = plan->position;
    return true;
}

inline bool RunChainAssignmentOn(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan,
                                 CodeToken** position);

}  // namespace

bool RunRarerAssignment(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan,
                        CodeToken** position) {
    if (plan->form == AssignmentForm::Chain) return RunChainAssignmentOn(context, stack, plan, position);
    return AssignNewScalar(context, plan, position);
}

bool AssignmentStatement(ScriptFunction* context, VariableStack* stack, CodeToken** position) {
    CodeToken* t = *position;
    if (!HoldsPlans(t->code)) return false;
    const auto* plan = KeptPlan<AssignmentPlan>(t, PlanKind::Assignment);
    if (plan == nullptr) plan = AssignmentPlanAt(t);
    if (plan->form == AssignmentForm::Chain) return RunChainAssignmentOn(context, stack, plan, position);
    return RunAssignment(context, plan, position) || AssignNewScalar(context, plan, position);
}

namespace {

// Stores the chain's number as "=" or the compound operator does into a numeric target; anything
// else the walk does, with the target (or the element reference, which the stack then owns),
// the operator and the value pushed (false, *position then past the statement).
bool StoreChainValue(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan, Variable* v,
                     Variable* element, Number value, CodeToken* p, CodeToken** position) {
    Variable* target = element != nullptr ? element : v;
    DataBlock* b = target->block;
    Number stored;
    if (IsScalar(target) && b->type >= TypeCode::Byte) {
        if (AssignedNumber(plan->code, ReadNumber(target), value, &stored)) {
            WriteNumber(target, stored);
            return true;
        }
    } else if (element == nullptr && plan->code == TokenCode::Assign && !target->isElement && b->dimensions == 0 &&
               b->type == TypeCode::Unknown) {
        // An undefined scalar takes the value's type.
        SetType(b, value.type);
        WriteNumber(target, value);
        return true;
    }
    if (element != nullptr)
        PushValue(stack, element, Ownership::OwnsTokenAndVariable, true);
    else
        PushOperandEntry(context, stack, plan->token);
    PushEntry(stack, plan->op, Ownership::Borrowed, false);
    PushValue(stack, NewNumberValue(value), Ownership::OwnsTokenAndVariable, false);
    FinishAssignmentWalk(context, stack, p, position);
    return false;
}

// The same for an element {block, index} whose block the caller holds a reference to, which the
// store gives up: the element's number read and written in place where it is one of a
// one-dimensional block that holds it, else through the element reference the walk holds.
bool StoreChainElement(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan, DataBlock* b,
                       int32_t index, Number value, CodeToken* p, CodeToken** position) {
    uint32_t at = static_cast<uint32_t>(index) - static_cast<uint32_t>(b->minIndex);
    Number stored;
    if (b->dimensions == 1 && b->type >= TypeCode::Byte && b->data != nullptr && at < static_cast<uint32_t>(b->count)) {
        Place place = {nullptr, b, static_cast<int32_t>(at)};
        if (AssignedNumber(plan->code, ReadPlace(place), value, &stored)) {
            WritePlace(place, stored);
            ReleaseBlock(b);
            return true;
        }
    }
    Variable* element = ElementVariable(b, index);
    bool done = StoreChainValue(context, stack, plan, element, element, value, p, position);
    if (done) DestroyVariable(element, true);
    return done;
}

// "variable op= f(...);" (v null for a local this activation has not used yet, with "=") once the
// call has left a result that is no number (or the placeholder for none) on the stack: the walk's "=" assigns it (a structure result handed over whole where
// the copy would be whole), any other operator is the walk's from the call's ")".
bool RunCallResultAssignment(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan, Variable* v,
                             CodeToken** position) {
    if (plan->code == TokenCode::Assign) {
        // "target = f(...);": the walk stands after the call's ")" and applies "=" as its row
        // says (the right side defined, anything assigned), the value then dropped.
        ChainNext(plan->chain, &LastVisitedToken);
        IsDefined(EntryVariable(stack->top), true);
        if (v == nullptr) v = LocalVariable(context, plan->token->value.number);  // a local not used yet
        AssignResult(v, stack->top);
        PopTop(stack);
        if (plan->visited != nullptr) LastVisitedToken = plan->visited;
        *position = plan->position;
        return true;
    }
    ChainFrame frame = {stack, plan->token, plan->op, nullptr, nullptr, false, true};
    CodeToken* p;
    bool ok;
    int hasValue;
    ResumeAfterCall(context, frame, plan->chain, &p, &ok, &hasValue);
    if (!ok || !hasValue) ReportError(38);
    return FinishAssignmentWalk(context, stack, p, position);
}

// "variable op= f(...);", the commonest chain: a number result stored into a whole number
// variable in place, as StoreChainValue stores it. Its frame is small: it lies under the call.
[[gnu::noinline]] bool RunLoneCallAssignment(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan,
                                             Variable* v, CodeToken** position) {
    Number value, stored;
    Variable* whole;
    switch (CallForValue(context, stack, plan->chain->lone, &value, &whole)) {
    case CallOutcome::Pushed:
        return RunCallResultAssignment(context, stack, plan, v, position);
    case CallOutcome::Whole:
        // A structure handed over whole: "=" takes its block, as AssignResult would.
        if (plan->code == TokenCode::Assign && TakeWholeStructure(v, whole)) {
            ChainNext(plan->chain, &LastVisitedToken);
            if (plan->visited != nullptr) LastVisitedToken = plan->visited;
            *position = plan->position;
            return true;
        }
        PushValue(stack, whole, Ownership::OwnsTokenAndVariable, false);  // as PushResult pushes it
        return RunCallResultAssignment(context, stack, plan, v, position);
    case CallOutcome::Number:
        break;
    }
    DataBlock* b = v->block;
    if (!v->isElement && b->dimensions == 0 && b->type >= TypeCode::Byte &&
        AssignedNumber(plan->code, NumberOfScalar(b), value, &stored)) [[likely]] {
        SetScalarNumber(b, stored);
        if (plan->visited != nullptr)
            LastVisitedToken = plan->visited;
        else
            ChainNext(plan->chain, &LastVisitedToken);
        *position = plan->position;
        return true;
    }
    CodeToken* p = ChainNext(plan->chain, &LastVisitedToken);
    if (StoreChainValue(context, stack, plan, v, nullptr, value, p, position)) {
        if (plan->visited != nullptr) LastVisitedToken = plan->visited;
        *position = plan->position;
    }
    return true;
}

bool RunChainAssignmentGeneral(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan, Variable* v,
                               CodeToken** position);

// "target op= chain;" on a target reached by a path of more than one index, when the chain's
// calls are all leaf calls: nothing they do can change the target, so the value is computed
// first and stored where the path leads, as RunAssignment stores it. False, with nothing
// visited or changed, where the target does not exist yet (the walk makes it), the chain
// declines or the store is none the plans make.
[[gnu::noinline]] bool RunPureChainAssignment(ScriptFunction* context, const AssignmentPlan* plan, Variable* v,
                                              CodeToken** position) {
    const CodeToken* before = LastVisitedToken;
    Number value, stored;
    Place place;
    if (v == nullptr || !PureChainValue(context, plan->chain, &value)) return false;
    if (!TargetPlace(context, plan, v, &place) || !AssignedNumber(plan->code, ReadPlace(place), value, &stored)) {
        LastVisitedToken = before;
        return false;
    }
    WritePlace(place, stored);
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    *position = plan->position;
    return true;
}

// "target op= chain;" on a variable or an element. The walk pushes the target first and reads it
// when the operator is applied, after every call of the right side: so does the chain.
[[gnu::always_inline]] inline bool RunChainAssignmentOn(ScriptFunction* context, VariableStack* stack,
                                                        const AssignmentPlan* plan, CodeToken** position) {
    Variable* v = PlainVariable(context, plan->token);
    if (plan->pathLength != 0 && !plan->element) return RunPureChainAssignment(context, plan, v, position);
    if (plan->chain->lone != nullptr && v != nullptr && !plan->element)
        return RunLoneCallAssignment(context, stack, plan, v, position);
    return RunChainAssignmentGeneral(context, stack, plan, v, position);
}

// RunChainAssignmentOn for the rest: a target that is an element or a local not used yet, a
// chain of more than a call.
[[gnu::noinline]] bool RunChainAssignmentGeneral(ScriptFunction* context, VariableStack* stack,
                                                 const AssignmentPlan* plan, Variable* v, CodeToken** position) {
    CodeToken* t = plan->token;
    int32_t code = plan->code;
    DataBlock* elementBlock = nullptr;
    int32_t elementIndex = 0;
    if (plan->element) {
        // a[i]: the walk makes the element reference (growing the array to hold it) before the
        // right side runs, and assigns through it afterwards, wherever the array has gone: its
        // block is held, and the element made a Variable only where the walk needs one.
        Place place;
        if (v == nullptr || !ElementOf(context, plan, v, &place)) return false;
        Number value, stored;
        if (PureChainValue(context, plan->chain, &value) && AssignedNumber(code, ReadPlace(place), value, &stored)) {
            // No call of the chain can have moved the element.
            WritePlace(place, stored);
            if (plan->visited != nullptr) LastVisitedToken = plan->visited;
            *position = plan->position;
            return true;
        }
        elementBlock = place.block;
        elementIndex = place.block->minIndex + place.position;
        RetainBlock(elementBlock);
    } else if (v == nullptr && (code != TokenCode::Assign || t->code != TokenCode::LocalSlot || t->value.number < 0)) {
        // A local not used yet in this activation is made by the walk when it is pushed; only
        // "=" can give it a value.
        return false;
    }
    ChainFrame frame = {stack, t, plan->op, elementBlock, nullptr, false, true, elementIndex};
    Number value;
    bool ok;
    int hasValue;
    CodeToken* p;
    ChainOutcome outcome;
    if (CodeToken* call = plan->chain->lone) {
        // A call alone, the commonest chain: RunChain's first step.
        outcome = ChainOutcome::Result;
        if (CallForNumber(context, stack, call, &value)) {
            outcome = ChainOutcome::Value;
            p = ChainNext(plan->chain, &LastVisitedToken);
        }
    } else {
        outcome = RunChain(context, frame, plan->chain, &value, &p, &ok, &hasValue);
    }
    switch (outcome) {
    case ChainOutcome::Declined:
        if (elementBlock != nullptr) ReleaseBlock(elementBlock);
        return false;
    case ChainOutcome::Result:
        if (code == TokenCode::Assign) {
            if (elementBlock == nullptr) return RunCallResultAssignment(context, stack, plan, v, position);
            // The result assigned through the element reference, as the walk's "=" assigns it.
            ChainNext(plan->chain, &LastVisitedToken);
            Variable* result = EntryVariable(stack->top);
            IsDefined(result, true);
            Variable element = {nullptr, elementBlock, elementIndex, 1};
            Assign(&element, result);
            PopTop(stack);
            DestroyVariable(&element, false);
            break;
        }
        ResumeAfterCall(context, frame, plan->chain, &p, &ok, &hasValue);
        [[fallthrough]];
    case ChainOutcome::Resumed:
        if (!ok || !hasValue) ReportError(38);
        return FinishAssignmentWalk(context, stack, p, position);
    case ChainOutcome::Value:
        if (elementBlock != nullptr) {
            if (!StoreChainElement(context, stack, plan, elementBlock, elementIndex, value, p, position)) return true;
            break;
        }
        if (v == nullptr) v = LocalVariable(context, t->value.number);
        if (!StoreChainValue(context, stack, plan, v, nullptr, value, p, position)) return true;
        break;
    }
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    *position = plan->position;
    return true;
}

}  // namespace
