// KIDoubleList<T>: a doubly linked list of element pointers with a built-in
// cursor, optional locking, filtered walks and a sort through a comparison
// object.
//
// Ownership: the list owns its nodes, never its elements. DeleteAll is the one
// operation that destroys elements: `delete` for class elements, `delete[]`
// for the character arrays of KIDoubleList<char>. Destroying the list frees
// only the nodes.
//
// The cursor is shared state: every First/Next/Last/Prev, Find, Remove, GetAt
// and Add moves it, so two interleaved walks over one list disturb each other.
// A KIDoubleListIterator keeps a position of its own.
//
// Locking: with the thread-safe flag set, each operation that touches the
// chain runs under the list lock (the external IListLock when one was given,
// else the list's own re-entrant lock). Lock/Unlock are open to the holder
// whatever the flag says, to make a sequence of operations atomic.
#ifndef TALLYVAR_FOUNDATION_KIDOUBLELIST_H_
#define TALLYVAR_FOUNDATION_KIDOUBLELIST_H_

#include <memory>
#include <utility>

#include "foundation/klistlock.h"

template <typename T>
class KIDoubleList;

template <typename T>
struct Node {
  Node* previous = nullptr;
  Node* next = nullptr;
  T* element = nullptr;
};

// A walk skips every element for which Accept is false.
template <typename T>
class IListFilter {
 public:
  virtual ~IListFilter() = default;
  virtual bool Accept(T* element) = 0;
};

// An external lock. List operations pass 1 as the flag, iterators 0.
class IListLock {
 public:
  virtual ~IListLock() = default;
  virtual void Lock(int flag) = 0;
  virtual void Unlock(int flag) = 0;
};

// True when a belongs after b. The list's sort passes 0 as direction and its
// own sort parameter as param.
template <typename T>
class IListCompare {
 public:
  virtual ~IListCompare() = default;
  virtual bool Compare(KIDoubleList<T>* list, T* a, T* b, int direction, int param) = 0;
};

// How DeleteAll destroys an element: plain delete, array delete for texts.
template <typename T>
struct KListElementDeleter {
  static void Destroy(T* element) { delete element; }
};
template <>
struct KListElementDeleter<char> {
  static void Destroy(char* text) { delete[] text; }
};

template <typename T>
class KIDoubleListIterator {
 public:
  explicit KIDoubleListIterator(KIDoubleList<T>* list) : KIDoubleListIterator(list, nullptr, false) {}
  // With holdsLock the list stays locked from construction to destruction.
  KIDoubleListIterator(KIDoubleList<T>* list, IListFilter<T>* filter, bool holdsLock)
      : filter_(filter), holdsLock_(holdsLock), list_(list), current_(nullptr) {
    if (holdsLock_) list_->Lock(0);
    First();
  }
  ~KIDoubleListIterator() {
    if (holdsLock_) list_->Unlock(0);
  }
  KIDoubleListIterator(const KIDoubleListIterator&) = delete;
  KIDoubleListIterator& operator=(const KIDoubleListIterator&) = delete;

  T* First() {
    current_ = list_->head_;
    return SkipRejected();
  }
  T* Next() {
    if (!current_) return nullptr;
    current_ = current_->next;
    return SkipRejected();
  }
  // Accepted elements; the iterator's position is kept.
  int Count() {
    if (!filter_) return list_->count_;
    Node<T>* saved = current_;
    int n = 0;
    for (T* e = First(); e; e = Next()) ++n;
    current_ = saved;
    return n;
  }

 private:
  T* SkipRejected() {
    while (current_ && filter_ && !filter_->Accept(current_->element)) current_ = current_->next;
    return current_ ? current_->element : nullptr;
  }

  IListFilter<T>* filter_;
  bool holdsLock_;
  KIDoubleList<T>* list_;
  Node<T>* current_;
};

template <typename T>
class KIDoubleList {
 public:
  explicit KIDoubleList(bool threadSafe = false, IListLock* externalLock = nullptr)
      : threadSafe_(threadSafe),
        externalLock_(externalLock),
        ownLock_(externalLock ? nullptr : new KRecursiveLock) {}
  ~KIDoubleList() {
    FreeNodes();
    delete ownLock_;
  }
  KIDoubleList(const KIDoubleList&) = delete;
  KIDoubleList& operator=(const KIDoubleList&) = delete;

  void Lock(int flag) {
    if (externalLock_) externalLock_->Lock(flag); else ownLock_->Lock();
  }
  void Unlock(int flag) {
    if (externalLock_) externalLock_->Unlock(flag); else ownLock_->Unlock();
  }

  // Appends at the tail and moves the cursor there. Null: nothing, null.
  T* Add(T* e) {
    if (!e) return nullptr;
    Guard guard(this);
    Node<T>* node = new Node<T>;
    node->element = e;
    node->previous = tail_;
    if (tail_) tail_->next = node; else head_ = node;
    tail_ = node;
    cursor_ = node;
    ++count_;
    return e;
  }

  // Unlinks e's node (the element survives); the cursor moves to the node
  // that followed it. Returns the element at the cursor afterwards, or null.
  // A null e leaves the chain alone and returns the cursor's element; an
  // absent e leaves the chain alone and the cursor null.
  T* Remove(T* e) {
    Guard guard(this);
    if (e && Find(e)) {
      Node<T>* node = cursor_;
      if (node->previous) node->previous->next = node->next; else head_ = node->next;
      if (node->next) node->next->previous = node->previous; else tail_ = node->previous;
      cursor_ = node->next;
      --count_;
      delete node;
    }
    return cursor_ ? cursor_->element : nullptr;
  }

  // Walks from the head to e (pointer identity); null with the cursor null
  // when e is absent. A null e returns null without moving the cursor.
  T* Find(T* e, IListFilter<T>* f = nullptr) {
    if (!e) return nullptr;
    Guard guard(this);
    for (T* x = First(f); x; x = Next(f))
      if (x == e) return e;
    return nullptr;
  }

  T* First(IListFilter<T>* f = nullptr) {
    Guard guard(this);
    cursor_ = head_;
    return Skip(f, &Node<T>::next);
  }
  // Null at the end: the cursor leaves the tail and stays null.
  T* Next(IListFilter<T>* f = nullptr) {
    Guard guard(this);
    if (!cursor_) return nullptr;
    cursor_ = cursor_->next;
    return Skip(f, &Node<T>::next);
  }
  T* Last(IListFilter<T>* f = nullptr) {
    Guard guard(this);
    cursor_ = tail_;
    return Skip(f, &Node<T>::previous);
  }
  T* Prev(IListFilter<T>* f = nullptr) {
    Guard guard(this);
    if (!cursor_) return nullptr;
    cursor_ = cursor_->previous;
    return Skip(f, &Node<T>::previous);
  }

  // The index-th element, moving the cursor there; null (cursor untouched)
  // when index is outside [0, Count()).
  T* GetAt(int index) {
    Guard guard(this);
    if (index < 0 || index >= count_) return nullptr;
    cursor_ = head_;
    while (index-- > 0) cursor_ = cursor_->next;
    return cursor_->element;
  }

  // Accepted elements; the cursor is untouched.
  int Count(IListFilter<T>* f = nullptr) {
    if (!f) return count_;
    KIDoubleListIterator<T> it(this, f, threadSafe_);
    return it.Count();
  }

  // Destroys every element (see KListElementDeleter) and empties the list.
  void DeleteAll() {
    Guard guard(this);
    for (Node<T>* node = head_; node; node = node->next) KListElementDeleter<T>::Destroy(node->element);
    FreeNodes();
  }

  // A new array (delete[] by the caller) of the elements, head to tail,
  // closed by a null entry.
  T** ToArray() {
    Guard guard(this);
    T** a = new T*[count_ + 1];
    int i = 0;
    for (Node<T>* node = head_; node; node = node->next) a[i++] = node->element;
    a[i] = nullptr;
    return a;
  }

  // Writes the null-terminated array back into the existing nodes in order,
  // freeing surplus nodes or appending nodes for surplus entries; the cursor
  // ends on the tail. Null empties the list. Elements are never destroyed.
  void FromArray(T** a) {
    Guard guard(this);
    if (!a) {
      FreeNodes();
      return;
    }
    Node<T>* node = head_;
    Node<T>* lastWritten = nullptr;
    int i = 0;
    for (; a[i] && node; ++i, node = node->next) {
      node->element = a[i];
      lastWritten = node;
    }
    if (!a[i]) {
      while (node) {
        Node<T>* next = node->next;
        delete node;
        --count_;
        node = next;
      }
      tail_ = lastWritten;
      if (tail_) tail_->next = nullptr; else head_ = nullptr;
      cursor_ = tail_;
      return;
    }
    for (; a[i]; ++i) Add(a[i]);
  }

  // Sorts through c (see QuickSort) and leaves the cursor on the head.
  // No node is allocated or freed.
  void Sort(IListCompare<T>* c, int param) {
    if (!c) return;
    const int n = Count();
    const std::unique_ptr<T*[]> a(ToArray());  // released also when c throws
    QuickSort(a.get(), 0, n - 1, c, param);
    FromArray(a.get());
    First();
  }

  // Partition sort of a[lo..hi] in place. The recursion takes the smaller
  // side and the loop the larger, so the depth stays logarithmic. Not stable;
  // this exact sequence fixes the order of equal keys. A comparison that puts
  // an element after itself (">=" for ">") leaves the order undefined, but
  // the sort still keeps to a[lo..hi] and keeps every pointer exactly once.
  void QuickSort(T** a, int lo, int hi, IListCompare<T>* c, int param) {
    if (lo >= hi || !c) return;
    auto after = [&](T* x, T* p) { return c->Compare(this, x, p, 0, param); };
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      T* pivot = a[mid];
      int i = lo, j = hi;
      for (;;) {
        while (j >= i && !after(a[i], pivot)) ++i;
        while (j >= i && after(a[j], pivot)) --j;
        if (j < i) break;
        std::swap(a[i], a[j]);
        if (j == mid) {
          mid = i;  // the pivot moved
        } else if (i == mid) {
          mid = j;  // only when the comparison puts the pivot after itself
        }
        ++i;
        --j;
      }
      if (j < lo) {
        // Only a comparison that puts the pivot after itself gets here, with
        // every entry after the pivot: it goes first, the rest to the right.
        j = lo;
        i = lo + 1;
      }
      a[mid] = a[j];
      a[j] = pivot;
      --j;
      if (j - lo < hi - i) {
        QuickSort(a, lo, j, c, param);
        lo = i;
      } else {
        QuickSort(a, i, hi, c, param);
        hi = j;
      }
    }
  }

 private:
  friend class KIDoubleListIterator<T>;

  // Holds the list lock for one operation when the thread-safe flag is set.
  class Guard {
   public:
    explicit Guard(KIDoubleList* list) : list_(list->threadSafe_ ? list : nullptr) {
      if (list_) list_->Lock(1);
    }
    ~Guard() {
      if (list_) list_->Unlock(1);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    KIDoubleList* list_;
  };

  // Moves the cursor along `link` past rejected elements.
  T* Skip(IListFilter<T>* f, Node<T>* Node<T>::*link) {
    while (cursor_ && f && !f->Accept(cursor_->element)) cursor_ = cursor_->*link;
    return cursor_ ? cursor_->element : nullptr;
  }

  void FreeNodes() {
    for (Node<T>* node = head_; node;) {
      Node<T>* next = node->next;
      delete node;
      node = next;
    }
    cursor_ = head_ = tail_ = nullptr;
    count_ = 0;
  }

  Node<T>* cursor_ = nullptr;
  Node<T>* head_ = nullptr;
  Node<T>* tail_ = nullptr;
  int count_ = 0;
  bool threadSafe_;
  IListLock* externalLock_;
  KRecursiveLock* ownLock_;  // null when an external lock serves
};

#endif  // TALLYVAR_FOUNDATION_KIDOUBLELIST_H_
