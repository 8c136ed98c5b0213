// Signals and slots: the late-bound call mechanism. A Signal fires every connected Slot in
// connection order with 0 to 5 arguments and hands back the last slot's result.
#pragma once
#include "platform/Types.h"
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

// Converts an argument or a result between the signal's types and the bound operation's.
// Pointers convert to pointers (a registry signal carries void*, a provider takes its own
// class); numbers convert as numbers. Anything else is a compile error on purpose.
template <class TTo, class TFrom>
inline TTo Sig_fn_Convert(TFrom _oValue)
{
    // A cast from void * to a class pointer leaves the address unchanged, so the pointer put into
    // the signal must have had exactly the type the bound operation takes. A base or derived
    // pointer passed through void * would not be adjusted.
    if constexpr (std::is_pointer_v<TTo> && std::is_pointer_v<TFrom>)
        return (TTo)(_oValue);
    else
        return static_cast<TTo>(_oValue);
}

// What a member operation pointer takes and gives, plain or const.
template <class TMember>
struct Sig_MemberTraits;

// Deduction splits the pointer type into class, result and parameters, which lets Functor check
// the argument count while compiling. Other shapes, such as volatile or ref-qualified operations,
// match neither specialization and stop at the undefined primary template.
template <class TClass, class TR, class... TParams>
struct Sig_MemberTraits<TR (TClass::*)(TParams...)>
{
    using Class = TClass;
    using Result = TR;
    using Params = std::tuple<TParams...>;
    static constexpr i32x s_iArity = i32x(sizeof...(TParams));
};

template <class TClass, class TR, class... TParams>
struct Sig_MemberTraits<TR (TClass::*)(TParams...) const> : Sig_MemberTraits<TR (TClass::*)(TParams...)>
{
};

// One member operation of one object, with the number of arguments it takes.
template <class R, class A1 = i32x, class A2 = i32x, class A3 = i32x, class A4 = i32x, class A5 = i32x>
class Functor
{
public:
    using Invoker = R (*)(const Functor &, A1, A2, A3, A4, A5);

    // An empty functor has no invoker, so m_fn_Invoke answers R() without ever reading the
    // operation bytes.
    Functor() : m_pObject(nullptr), m_pfnInvoke(nullptr), m_iArity(0) { std::memset(m_a_ucOperation, 0, sizeof m_a_ucOperation); }

    bool m_fn_bIsBound() const { return m_pObject != nullptr && m_pfnInvoke != nullptr; }
    i32x m_fn_iGetArity() const { return m_iArity; }

    // Calls the operation when it is bound with exactly _iArity arguments; 0 otherwise.
    R m_fn_Invoke(i32x _iArity, A1 _a1 = A1(), A2 _a2 = A2(), A3 _a3 = A3(), A4 _a4 = A4(), A5 _a5 = A5()) const
    {
        // The count must match exactly, with no trimming or padding of arguments. A functor made
        // for 2 arguments and invoked with 1 returns R() and its operation does not run.
        if (!m_fn_bIsBound() || m_iArity != _iArity)
            return R();
        return m_pfnInvoke(*this, _a1, _a2, _a3, _a4, _a5);
    }

    // The MakeFunctor family differs only in the N handed to s_fn_oMake. Naming the count at the
    // call site turns a mismatch with the operation's real parameter list into a compile error.
    template <class TObject, class TMember>
    static Functor MakeFunctor0(TObject *_poObject, TMember _pfnOperation) { return s_fn_oMake<0>(_poObject, _pfnOperation); }
    template <class TObject, class TMember>
    static Functor MakeFunctor1(TObject *_poObject, TMember _pfnOperation) { return s_fn_oMake<1>(_poObject, _pfnOperation); }
    template <class TObject, class TMember>
    static Functor MakeFunctor2(TObject *_poObject, TMember _pfnOperation) { return s_fn_oMake<2>(_poObject, _pfnOperation); }
    template <class TObject, class TMember>
    static Functor MakeFunctor3(TObject *_poObject, TMember _pfnOperation) { return s_fn_oMake<3>(_poObject, _pfnOperation); }
    template <class TObject, class TMember>
    static Functor MakeFunctor4(TObject *_poObject, TMember _pfnOperation) { return s_fn_oMake<4>(_poObject, _pfnOperation); }
    template <class TObject, class TMember>
    static Functor MakeFunctor5(TObject *_poObject, TMember _pfnOperation) { return s_fn_oMake<5>(_poObject, _pfnOperation); }

private:
    template <i32x N, class TObject, class TMember>
    static Functor s_fn_oMake(TObject *_poObject, TMember _pfnOperation)
    {
        using Traits = Sig_MemberTraits<TMember>;
        static_assert(Traits::s_iArity == N, "the operation takes another number of arguments");
        // The pointer is kept as raw bytes in a fixed buffer, and its size depends on the compiler
        // and on the class's inheritance. This check keeps the memcpy below inside
        // m_a_ucOperation.
        static_assert(sizeof(TMember) <= sizeof(m_a_ucOperation), "member operation pointer too large");
        Functor oFunctor;
        oFunctor.m_iArity = N;
        // A null object or operation yields a functor that carries its arity but is not bound, so
        // Slot can detect the failure through m_fn_bIsBound.
        if (_poObject == nullptr || _pfnOperation == nullptr)
            return oFunctor;
        // The object is stored already adjusted to the class that declares the operation.
        oFunctor.m_pObject = static_cast<typename Traits::Class *>(_poObject);
        std::memcpy(oFunctor.m_a_ucOperation, &_pfnOperation, sizeof(TMember));
        // The operation's type survives only in this instantiation of s_fn_Invoke. The invoker and
        // the stored bytes therefore belong together: replacing one without the other would make
        // the bytes be read back as the wrong pointer type.
        oFunctor.m_pfnInvoke = &s_fn_Invoke<TMember>;
        return oFunctor;
    }

    // Restores the typed operation from the bytes and the object from void *, then calls it. The
    // cast back is exact because s_fn_oMake stored the address as Traits::Class *, the same type
    // used here.
    template <class TMember>
    static R s_fn_Invoke(const Functor &_roFunctor, A1 _a1, A2 _a2, A3 _a3, A4 _a4, A5 _a5)
    {
        using Traits = Sig_MemberTraits<TMember>;
        using Params = typename Traits::Params;
        TMember pfnOperation;
        std::memcpy(&pfnOperation, _roFunctor.m_a_ucOperation, sizeof(TMember));
        auto *poObject = static_cast<typename Traits::Class *>(_roFunctor.m_pObject);
        auto oArgs = std::forward_as_tuple(_a1, _a2, _a3, _a4, _a5);
        return [&]<std::size_t... I>(std::index_sequence<I...>) -> R {
            if constexpr (std::is_void_v<typename Traits::Result>)
            {
                (poObject->*pfnOperation)(Sig_fn_Convert<std::tuple_element_t<I, Params>>(std::get<I>(oArgs))...);
                // A void operation still produces a value. If it is the last slot of a firing, the
                // signal returns R() and not its start value.
                return R();
            }
            else
                return Sig_fn_Convert<R>((poObject->*pfnOperation)(Sig_fn_Convert<std::tuple_element_t<I, Params>>(std::get<I>(oArgs))...));
        }(std::make_index_sequence<std::size_t(Traits::s_iArity)>{});
    }

    // A plain pointer without ownership: the object has to outlive every call made through this
    // functor and its copies.
    void *m_pObject;
    alignas(void *) unsigned char m_a_ucOperation[2 * sizeof(void *)];
    Invoker m_pfnInvoke;
    i32x m_iArity;
};

// Common base of signals and slots: the ring of connected peers of the other kind.
template <class R, class A1 = i32x, class A2 = i32x, class A3 = i32x, class A4 = i32x, class A5 = i32x>
class Connectable
{
public:
    enum
    {
        KIND_Slot = 0,
        KIND_Signal = 1
    };

    // Peers hold this object's address and the ring's end nodes point at its embedded sentinel, so
    // a copy or move would leave links to the wrong object.
    Connectable(const Connectable &) = delete;
    Connectable &operator=(const Connectable &) = delete;

    virtual bool IsConnectable() const = 0;
    virtual R Call5(A1 _a1, A2 _a2, A3 _a3, A4 _a4, A5 _a5) = 0;
    virtual R Call4(A1 _a1, A2 _a2, A3 _a3, A4 _a4) = 0;
    virtual R Call3(A1 _a1, A2 _a2, A3 _a3) = 0;
    virtual R Call2(A1 _a1, A2 _a2) = 0;
    virtual R Call1(A1 _a1) = 0;
    virtual R Call0() = 0;

    // Links a signal and a slot both ways; nothing unless they are two connectable objects
    // of different kinds. Connecting twice leaves one link.
    void Connect(Connectable *_poPeer, bool _bAppend = true)
    {
        if (_poPeer == nullptr || _poPeer == this || _poPeer->m_iKind == m_iKind)
            return;
        // Bindings are tested only here. A slot must be bound before it is connected, and one that
        // loses its binding later keeps its links.
        if (!IsConnectable() || !_poPeer->IsConnectable())
            return;
        // One link is two nodes, one in each ring, and AddPeer edits only its own side, so both
        // calls are needed. The append flag applies to both rings; false puts a slot at the head
        // of the signal's ring, where it fires first.
        AddPeer(_poPeer, _bAppend, false);
        _poPeer->AddPeer(this, _bAppend, false);
    }

    // Removes the link both ways (either side may call it, also while firing).
    void Disconnect(Connectable *_poPeer)
    {
        if (_poPeer == nullptr)
            return;
        _poPeer->RemovePeer(this);
        RemovePeer(_poPeer);
    }

    void AddPeer(Connectable *_poPeer, bool _bAppend, bool _bAllowDuplicates)
    {
        if (!_bAllowDuplicates && m_fn_poFindNode(_poPeer) != nullptr)
            return;
        Node *poNode = new Node;
        poNode->m_poPeer = _poPeer;
        Node *poAfter = _bAppend ? m_oSentinel.m_poPrev : &m_oSentinel;
        poNode->m_poPrev = poAfter;
        poNode->m_poNext = poAfter->m_poNext;
        // The old neighbour's back pointer must be set while poAfter->m_poNext still names that
        // neighbour. Swapping this with the next statement would make the new node its own
        // predecessor.
        poAfter->m_poNext->m_poPrev = poNode;
        poAfter->m_poNext = poNode;
        ++m_iNumPeers;
    }

    // Changes this ring only and returns quietly if the peer is absent, which lets Disconnect call
    // it on both sides without checking. With duplicates allowed in, one call removes just the
    // first match.
    void RemovePeer(Connectable *_poPeer)
    {
        Node *poNode = m_fn_poFindNode(_poPeer);
        if (poNode == nullptr)
            return;
        // A firing in progress goes on with the node after the removed one.
        if (m_poFireIterator == poNode)
            m_poFireIterator = poNode->m_poNext;
        poNode->m_poPrev->m_poNext = poNode->m_poNext;
        poNode->m_poNext->m_poPrev = poNode->m_poPrev;
        delete poNode;
        --m_iNumPeers;
    }

    void DisconnectAll()
    {
        // Detach the ring first: a peer's RemovePeer may not reach back into it.
        Node *poNode = m_oSentinel.m_poNext;
        // The local poNode still leads into the old chain, whose last node points at the sentinel,
        // so the loop below ends there although the ring already reads as empty.
        m_oSentinel.m_poNext = m_oSentinel.m_poPrev = &m_oSentinel;
        m_iNumPeers = 0;
        // A firing in progress ends after the current slot instead of walking freed nodes.
        if (m_poFireIterator != nullptr)
            m_poFireIterator = &m_oSentinel;
        while (poNode != &m_oSentinel)
        {
            Node *poNext = poNode->m_poNext;
            // If the peer is a signal in the middle of firing, its RemovePeer also moves the fire
            // iterator off the node that is about to be freed.
            poNode->m_poPeer->RemovePeer(this);
            delete poNode;
            poNode = poNext;
        }
    }

    bool m_fn_bIsConnectedTo(const Connectable *_poPeer) const { return m_fn_poFindNode(_poPeer) != nullptr; }
    i32x m_fn_iGetNumPeers() const { return m_iNumPeers; }
    i32x m_fn_iGetKind() const { return m_iKind; }
    const char *m_fn_szGetName() const { return m_szName; }

protected:
    struct Node
    {
        Node *m_poNext;
        Node *m_poPrev;
        Connectable *m_poPeer;
    };

    Connectable(i32x _iKind, const char *_szName) : m_iNumPeers(0), m_iKind(_iKind), m_poFireIterator(nullptr), m_szName(_szName)
    {
        // An empty ring is the sentinel pointing at itself. Insertion and removal thus never meet
        // a null neighbour and need no special case for the first or last node.
        m_oSentinel.m_poNext = m_oSentinel.m_poPrev = &m_oSentinel;
        m_oSentinel.m_poPeer = nullptr;
    }
    // Not virtual: each concrete class is destroyed through its own type.
    ~Connectable() { DisconnectAll(); }

    Node *m_fn_poFindNode(const Connectable *_poPeer) const
    {
        for (Node *poNode = m_oSentinel.m_poNext; poNode != &m_oSentinel; poNode = poNode->m_poNext)
            if (poNode->m_poPeer == _poPeer)
                return poNode;
        return nullptr;
    }

    Node m_oSentinel;
    i32x m_iNumPeers;
    i32x m_iKind;
    // The next node to call, null outside a firing. It equals the sentinel while the last slot
    // runs, so a slot appended at that moment waits for the next firing, whereas one appended
    // earlier is still reached.
    Node *m_poFireIterator;
    // Only the pointer is kept, so the text must live as long as the object uses it; string
    // literals do.
    const char *m_szName;
};

template <class R, class A1 = i32x, class A2 = i32x, class A3 = i32x, class A4 = i32x, class A5 = i32x>
class Signal final : public Connectable<R, A1, A2, A3, A4, A5>
{
    using Base = Connectable<R, A1, A2, A3, A4, A5>;
    using typename Base::Node;

public:
    using Combiner = bool (*)(R *, R);

    // The one default serves as the result of a firing without slots and as the answer to a nested
    // firing.
    explicit Signal(R _oDefault = R(), const char *_szName = "NoName-Signal")
        : Base(Base::KIND_Signal, _szName), m_oStartValue(_oDefault), m_pfnCombiner(&Signal::AssignResult), m_bFiring(0), m_oReentryValue(_oDefault)
    {
    }
    ~Signal() = default;

    // The only combiner in use: the last slot's result wins, every slot runs.
    static bool AssignResult(R *_poAccumulated, R _oResult)
    {
        *_poAccumulated = _oResult;
        return true;
    }

    bool IsConnectable() const override { return true; }

    // Each FireN passes a small lambda that picks the matching CallN, so a single loop serves all
    // argument counts. Arguments beyond N are default values that the lambda drops.
    R Fire0() { return m_fn_Fire([](Base *_poPeer, A1, A2, A3, A4, A5) { return _poPeer->Call0(); }); }
    R Fire1(A1 _a1) { return m_fn_Fire([](Base *_poPeer, A1 a1, A2, A3, A4, A5) { return _poPeer->Call1(a1); }, _a1); }
    R Fire2(A1 _a1, A2 _a2) { return m_fn_Fire([](Base *_poPeer, A1 a1, A2 a2, A3, A4, A5) { return _poPeer->Call2(a1, a2); }, _a1, _a2); }
    R Fire3(A1 _a1, A2 _a2, A3 _a3)
    {
        return m_fn_Fire([](Base *_poPeer, A1 a1, A2 a2, A3 a3, A4, A5) { return _poPeer->Call3(a1, a2, a3); }, _a1, _a2, _a3);
    }
    R Fire4(A1 _a1, A2 _a2, A3 _a3, A4 _a4)
    {
        return m_fn_Fire([](Base *_poPeer, A1 a1, A2 a2, A3 a3, A4 a4, A5) { return _poPeer->Call4(a1, a2, a3, a4); }, _a1, _a2, _a3, _a4);
    }
    R Fire5(A1 _a1, A2 _a2, A3 _a3, A4 _a4, A5 _a5)
    {
        return m_fn_Fire([](Base *_poPeer, A1 a1, A2 a2, A3 a3, A4 a4, A5 a5) { return _poPeer->Call5(a1, a2, a3, a4, a5); }, _a1, _a2, _a3, _a4, _a5);
    }

    R Call5(A1 _a1, A2 _a2, A3 _a3, A4 _a4, A5 _a5) override { return Fire5(_a1, _a2, _a3, _a4, _a5); }
    R Call4(A1 _a1, A2 _a2, A3 _a3, A4 _a4) override { return Fire4(_a1, _a2, _a3, _a4); }
    R Call3(A1 _a1, A2 _a2, A3 _a3) override { return Fire3(_a1, _a2, _a3); }
    R Call2(A1 _a1, A2 _a2) override { return Fire2(_a1, _a2); }
    R Call1(A1 _a1) override { return Fire1(_a1); }
    R Call0() override { return Fire0(); }

    bool m_fn_bIsFiring() const { return m_bFiring != 0; }

private:
    template <class TCall>
    R m_fn_Fire(TCall _pfnCall, A1 _a1 = A1(), A2 _a2 = A2(), A3 _a3 = A3(), A4 _a4 = A4(), A5 _a5 = A5())
    {
        // There is one fire iterator per signal, and a nested pass would reset it to null under
        // the outer loop. A slot that fires its own signal therefore gets the re-entry value at
        // once and no slot runs again.
        if (m_bFiring)
            return m_oReentryValue;
        // With a default of 0 and slots returning 1, 2 and 3, the value goes 0, 1, 2, 3 and the
        // caller gets 3. If the second slot disconnects the third, RemovePeer moves the iterator
        // to the sentinel and the result is 2.
        R oAccumulated = m_oStartValue;
        m_bFiring = 1;
        this->m_poFireIterator = this->m_oSentinel.m_poNext;
        while (this->m_poFireIterator != &this->m_oSentinel)
        {
            Node *poNode = this->m_poFireIterator;
            // Step first, so that the slot may disconnect itself or others.
            this->m_poFireIterator = poNode->m_poNext;
            // The slot may free poNode by disconnecting itself, so the node must not be touched
            // after this call.
            R oResult = _pfnCall(poNode->m_poPeer, _a1, _a2, _a3, _a4, _a5);
            if (!m_pfnCombiner(&oAccumulated, oResult))
                break;
        }
        this->m_poFireIterator = nullptr;
        m_bFiring = 0;
        return oAccumulated;
    }

    R m_oStartValue;
    Combiner m_pfnCombiner;
    ui8x m_bFiring;
    R m_oReentryValue;
};

template <class R, class A1 = i32x, class A2 = i32x, class A3 = i32x, class A4 = i32x, class A5 = i32x>
class Slot final : public Connectable<R, A1, A2, A3, A4, A5>
{
    using Base = Connectable<R, A1, A2, A3, A4, A5>;

public:
    using FunctorType = Functor<R, A1, A2, A3, A4, A5>;

    Slot() : Base(Base::KIND_Slot, "Uninitialized-Slot") {}
    ~Slot() = default;

    // Connect asks this of both sides, so a slot without a successful Bind is refused silently.
    bool IsConnectable() const override { return m_oFunctor.m_fn_bIsBound(); }

    // Each Bind replaces the functor; the name is taken only when the result is bound.
    template <class TObject, class TMember>
    bool Bind0(TObject *_poObject, TMember _pfnOperation, const char *_szName = "NoName-Slot")
    {
        return m_fn_bSetFunctor(FunctorType::MakeFunctor0(_poObject, _pfnOperation), _szName);
    }
    template <class TObject, class TMember>
    bool Bind1(TObject *_poObject, TMember _pfnOperation, const char *_szName = "NoName-Slot")
    {
        return m_fn_bSetFunctor(FunctorType::MakeFunctor1(_poObject, _pfnOperation), _szName);
    }
    template <class TObject, class TMember>
    bool Bind2(TObject *_poObject, TMember _pfnOperation, const char *_szName = "NoName-Slot")
    {
        return m_fn_bSetFunctor(FunctorType::MakeFunctor2(_poObject, _pfnOperation), _szName);
    }
    template <class TObject, class TMember>
    bool Bind3(TObject *_poObject, TMember _pfnOperation, const char *_szName = "NoName-Slot")
    {
        return m_fn_bSetFunctor(FunctorType::MakeFunctor3(_poObject, _pfnOperation), _szName);
    }
    template <class TObject, class TMember>
    bool Bind4(TObject *_poObject, TMember _pfnOperation, const char *_szName = "NoName-Slot")
    {
        return m_fn_bSetFunctor(FunctorType::MakeFunctor4(_poObject, _pfnOperation), _szName);
    }
    template <class TObject, class TMember>
    bool Bind5(TObject *_poObject, TMember _pfnOperation, const char *_szName = "NoName-Slot")
    {
        return m_fn_bSetFunctor(FunctorType::MakeFunctor5(_poObject, _pfnOperation), _szName);
    }

    // The literal count is what the functor compares with its own arity. A slot bound for another
    // count contributes R(), which still replaces the results of earlier slots in the firing.
    R Call5(A1 _a1, A2 _a2, A3 _a3, A4 _a4, A5 _a5) override { return m_oFunctor.m_fn_Invoke(5, _a1, _a2, _a3, _a4, _a5); }
    R Call4(A1 _a1, A2 _a2, A3 _a3, A4 _a4) override { return m_oFunctor.m_fn_Invoke(4, _a1, _a2, _a3, _a4); }
    R Call3(A1 _a1, A2 _a2, A3 _a3) override { return m_oFunctor.m_fn_Invoke(3, _a1, _a2, _a3); }
    R Call2(A1 _a1, A2 _a2) override { return m_oFunctor.m_fn_Invoke(2, _a1, _a2); }
    R Call1(A1 _a1) override { return m_oFunctor.m_fn_Invoke(1, _a1); }
    R Call0() override { return m_oFunctor.m_fn_Invoke(0); }

    const FunctorType &m_fn_roGetFunctor() const { return m_oFunctor; }

private:
    bool m_fn_bSetFunctor(const FunctorType &_roFunctor, const char *_szName)
    {
        // The old binding is gone even when the new one fails. Existing links remain, and firing
        // them then yields R() until a later Bind succeeds.
        m_oFunctor = _roFunctor;
        if (!m_oFunctor.m_fn_bIsBound())
            return false;
        this->m_szName = _szName;
        return true;
    }

    FunctorType m_oFunctor;
};
