// The class table of every component class, object creation through class
// forms and class factories, the object instance header and the host
// callback that components receive.
#include <cstdlib>
#include <cstring>

#include "host/xtoolreg.h"

const VokIID IID_IVokCallbackBase = {
    0x3A698C20, 0x39C3, 0x101C, {0x9A, 0x9F, 0x00, 0x00, 0xC0, 0xDD, 0xAA, 0x4B}};
const VokIID IID_IVokCallback = {
    0xC00BFC80, 0x3164, 0x101C, {0x9A, 0x9C, 0x00, 0x00, 0xC0, 0xDD, 0xAA, 0x4B}};
const VokIID IID_IVokDictionary = {
    0xAC41A018, 0x0013, 0x4760, {0x00, 0x00, 0x08, 0x00, 0x07, 0x37, 0xAF, 0x92}};
const VokIID IID_IVokRegistry = {
    0xAC3E7803, 0x0002, 0x8FE3, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID IID_IVokEntryDictionary = {
    0xAC416431, 0x000D, 0x7D16, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID IID_IVokRegister = {
    0xAC3E7803, 0x0002, 0x8FE5, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID IID_IVokLoadControl = {
    0x70D7CCF4, 0x615F, 0x11CF, {0xB4, 0x8D, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID IID_IVokClassFactory = {
    0x58003E80, 0x3164, 0x101C, {0x9A, 0x9C, 0x00, 0x00, 0xC0, 0xDD, 0xAA, 0x4B}};
const VokIID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const VokIID CLSID_VokAnyClass = {
    0xAF107CE0, 0x31EA, 0x101C, {0x9A, 0x9F, 0x00, 0x00, 0xC0, 0xDD, 0xAA, 0x4B}};

// ---- Class table ----

namespace {

uint32_t bucket_of(const VokIID* class_id, const VokIID* iid) {
  return (class_id->data1 + iid->data1) % VOK_CLASS_BUCKETS;
}

}  // namespace

VokClassTable* vok_class_table_new() {
  return static_cast<VokClassTable*>(std::calloc(1, sizeof(VokClassTable)));
}

void vok_class_table_free(VokClassTable* t) {
  if (!t) return;
  for (VokClassNode* head : t->buckets) {
    while (head) {
      VokClassNode* next = head->next;
      delete head;
      head = next;
    }
  }
  std::free(t);
}

void vok_class_table_insert(VokClassTable* t, const VokClassInfoEntry* row, VokLibrary* library) {
  if (row->class_version != 0) {
    for (VokClassNode*& head : t->buckets) {
      for (VokClassNode** p = &head; *p;) {
        VokClassNode* x = *p;
        if (!vok_same_iid(&x->row->class_id, &row->class_id) || x->row->class_version == 0) {
          p = &x->next;
          continue;
        }
        if (x->row->class_version > row->class_version) return;
        if (x->row->class_version < row->class_version) {
          *p = x->next;
          delete x;
          continue;
        }
        if (vok_same_iid(&x->row->interface_id, &IID_IClassFactory) &&
            vok_same_iid(&row->interface_id, &IID_IClassFactory) &&
            x->row->interface_flags == row->interface_flags)
          t->duplicate = true;
        p = &x->next;
      }
    }
  }
  VokClassNode*& head = t->buckets[bucket_of(&row->class_id, &row->interface_id)];
  for (VokClassNode* n = head; n; n = n->next) {
    if (!vok_same_iid(&n->row->class_id, &row->class_id) ||
        !vok_same_iid(&n->row->interface_id, &row->interface_id))
      continue;
    if (row->class_version >= n->row->class_version && row->interface_flags >= n->row->interface_flags) {
      if (row->class_version == n->row->class_version && row->class_version != 0 &&
          row->interface_flags == n->row->interface_flags && row->interface_flags != 0)
        t->duplicate = true;
      n->row = row;
      n->library = library;
    }
    return;
  }
  head = new VokClassNode{head, row, library};
}

void vok_class_table_add_rows(VokClassTable* t, const VokClassInfoEntry* rows, VokLibrary* library) {
  static const VokIID kNull{};
  for (; rows && !vok_same_iid(&rows->class_id, &kNull); ++rows) vok_class_table_insert(t, rows, library);
}

static const VokClassNode* find_node(const VokClassTable* t, const VokIID* class_id, const VokIID* iid) {
  for (const VokClassNode* n = t->buckets[bucket_of(class_id, iid)]; n; n = n->next) {
    if (vok_same_iid(&n->row->class_id, class_id) && vok_same_iid(&n->row->interface_id, iid)) return n;
  }
  return nullptr;
}

bool vok_class_table_find(const VokClassTable* t, const VokIID* class_id, const VokIID* iid,
                          VokLibrary** library, const VokIID** found_class) {
  const VokClassNode* n = find_node(t, class_id, iid);
  if (!n) n = find_node(t, &CLSID_VokAnyClass, iid);
  if (!n) return false;
  if (library) *library = n->library;
  if (found_class) *found_class = &n->row->class_id;
  return true;
}

void vok_class_table_build(VokHost* host) {
  vok_class_table_free(host->classes);
  host->classes = vok_class_table_new();
  if (!host->classes) return;
  for (VokLibrary* lib : host->libraries) {
    const VokClassInfoEntry* rows = nullptr;
    RegDictionary* morx = lib->ops->get_morx_dictionary(vok_iface(lib));
    if (lib->ops->get_class_info(vok_iface(lib), morx, &rows) != VOK_OK || !rows) continue;
    vok_class_table_add_rows(host->classes, rows, lib);
  }
}

// ---- Instances ----

namespace {

VokInstance* inst_of(VokInterface* i) {
  return reinterpret_cast<VokInstance*>(i);
}
VokInterface* lib_iface(VokLibrary* l) {
  return vok_iface(l);
}

VokResult inst_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  VokInstance* o = inst_of(self);
  if (vok_same_iid(iid, &IID_IVokUnknown)) {
    *out = self;
    o->refs++;
    return VOK_OK;
  }
  VokHost* host = o->callback ? o->callback->host : nullptr;
  VokLibrary* lib = nullptr;
  const VokIID* cls = nullptr;
  if (!host || !host->classes || !vok_class_table_find(host->classes, o->class_id, iid, &lib, &cls))
    return VOK_E_NOIFACE;
  return lib->ops->get_interface(lib_iface(lib), self, cls, iid, out);
}

uint32_t inst_add_ref(VokInterface* self) {
  return ++inst_of(self)->refs;
}

uint32_t inst_release(VokInterface* self) {
  VokInstance* o = inst_of(self);
  if (--o->refs) return o->refs;
  VokLibrary* lib = o->library;
  VokClassForm form{};
  if (lib->ops->get_class_form(lib_iface(lib), o->class_id, &form.size, &form.create, &form.destroy) ==
          VOK_OK &&
      form.destroy) {
    lib->ops->lock(lib_iface(lib));
    o->refs = 1;
    form.destroy(self);
    o->refs = 0;
    lib->ops->unlock(lib_iface(lib));
  }
  vok_unk_release(lib_iface(lib));
  o->ops = &vok_dead_unknown_ops;
  vok_free(o->alloc, o);
  return 0;
}

}  // namespace

const VokUnknownOps vok_instance_ops = {inst_query, inst_add_ref, inst_release};

VokResult vok_instance_create(VokLibrary* library, uint32_t size, const VokClassForm& form,
                              const VokIID* class_id, const VokIID* iid, VokCallback* callback,
                              VokAllocator* alloc, VokInterface** out) {
  if (!out || !library || !alloc) return VOK_E_BADARG;
  *out = nullptr;
  vok_unk_add_ref(lib_iface(library));
  if (size < sizeof(VokInstance)) size = sizeof(VokInstance);
  auto* o = static_cast<VokInstance*>(vok_alloc(alloc, size));
  if (!o) {
    vok_unk_release(lib_iface(library));
    return VOK_E_NOMEMORY;
  }
  o->ops = &vok_instance_ops;
  o->library = library;
  o->callback = callback;
  o->alloc = alloc;
  o->class_id = class_id;
  o->refs = 1;
  VokInterface* self = vok_iface(o);
  VokResult e = form.create ? form.create(self) : VOK_OK;
  o->refs = 0;
  if (e == VOK_OK) {
    e = inst_query(self, iid, out);
    if (e == VOK_OK && !*out) e = VOK_E_NOIFACE;
  }
  if (e == VOK_OK) return VOK_OK;
  *out = nullptr;
  vok_unk_release(lib_iface(library));
  if (form.destroy) {
    o->refs = 1;
    form.destroy(self);
  }
  o->ops = &vok_dead_unknown_ops;
  vok_free(alloc, o);
  return e;
}

VokResult plugin_create_instance(VokHost* host, const VokIID* class_id, const VokIID* iid,
                                 VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!host || !host->classes) return VOK_E_NOTAVAILABLE;
  VokLibrary* lib = nullptr;
  const VokIID* cls = nullptr;
  if (!vok_class_table_find(host->classes, class_id, &IID_IClassFactory, &lib, &cls)) return VOK_E_NOCLASS;
  if (vok_same_iid(cls, &CLSID_VokAnyClass) && !vok_same_iid(class_id, &CLSID_VokAnyClass))
    return VOK_E_NOCLASS;
  VokClassForm form{};
  if (lib->ops->get_class_form(lib_iface(lib), class_id, &form.size, &form.create, &form.destroy) == VOK_OK) {
    lib->ops->lock(lib_iface(lib));
    VokResult e = vok_instance_create(lib, form.size, form, cls, iid, host->callback, host->alloc, out);
    lib->ops->unlock(lib_iface(lib));
    return e;
  }
  VokInterface* factory = nullptr;
  VokResult e = lib->ops->get_class_object(lib_iface(lib), class_id, &IID_IClassFactory, &factory);
  if (e) return e;
  if (!factory) return VOK_E_NOCLASS;
  VokInterface* vok_factory = nullptr;
  if (vok_unk_query(factory, &IID_IVokClassFactory, &vok_factory) == VOK_OK && vok_factory) {
    e = reinterpret_cast<const VokHostClassFactoryOps*>(vok_factory->ops)
            ->create_with_callback(vok_factory, nullptr, iid, out, vok_iface(host->callback));
    vok_unk_release(vok_factory);
  } else {
    e = reinterpret_cast<const VokClassFactoryOps*>(factory->ops)
            ->create_instance(factory, nullptr, iid, out);
  }
  vok_unk_release(factory);
  return e;
}

// ---- Host callback ----

namespace {

VokCallback* cb_of(VokInterface* i) {
  return reinterpret_cast<VokCallback*>(i);
}

VokResult cb_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  VokCallback* c = cb_of(self);
  if (vok_same_iid(iid, &IID_IVokUnknown) || vok_same_iid(iid, &IID_IVokCallback)) {
    *out = self;
    c->refs++;
    return VOK_OK;
  }
  VokResult e = VOK_E_NOIFACE;
  if (c->services) {
    e = vok_unk_query(c->services, iid, out);
    if (e == VOK_OK && *out) return VOK_OK;
  }
  if (vok_same_iid(iid, &IID_IVokCallbackBase) && c->host && c->host->alloc) {
    c->host->alloc->ops->unk.add_ref(vok_iface(c->host->alloc));
    *out = vok_iface(c->host->alloc);
    return VOK_OK;
  }
  *out = nullptr;
  return e ? e : VOK_E_NOIFACE;
}

uint32_t cb_add_ref(VokInterface* self) {
  return ++cb_of(self)->refs;
}

uint32_t cb_release(VokInterface* self) {
  VokCallback* c = cb_of(self);
  if (--c->refs) return c->refs;
  if (c->services) vok_unk_release(c->services);
  VokAllocator* a = c->host->alloc;
  c->ops = &vok_dead_callback_ops;
  vok_free(a, c);
  return 0;
}

VokResult cb_create_instance(VokInterface* self, const VokIID* class_id, const VokIID* iid,
                             VokInterface** out) {
  return plugin_create_instance(cb_of(self)->host, class_id, iid, out);
}

VokInterface* cb_get_registry(VokInterface* self) {
  VokHost* h = cb_of(self)->host;
  if (!h || !h->registry) return nullptr;
  h->registry->ops->unk.add_ref(vok_iface(h->registry));
  return vok_iface(h->registry);
}

VokResult cb_pass_status(VokInterface*, uintptr_t, VokResult status, VokInterface** out) {
  if (status && out) *out = nullptr;
  return status;
}

void cb_nothing(VokInterface*) {}

const VokCallbackOps kCallbackOps = {
    {cb_query, cb_add_ref, cb_release}, cb_create_instance, cb_get_registry, cb_pass_status, cb_nothing};

VokResult dq(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
uint32_t dref(VokInterface*) {
  return static_cast<uint32_t>(VOK_E_RELEASED);
}
VokResult d_create(VokInterface*, const VokIID*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
VokInterface* d_registry(VokInterface*) {
  return nullptr;
}
VokResult d_status(VokInterface*, uintptr_t, VokResult, VokInterface**) {
  return VOK_E_RELEASED;
}

}  // namespace

const VokCallbackOps vok_dead_callback_ops = {{dq, dref, dref}, d_create, d_registry, d_status, cb_nothing};

VokCallback* vok_callback_new(VokHost* host) {
  auto* c = static_cast<VokCallback*>(vok_alloc(host->alloc, sizeof(VokCallback)));
  if (!c) return nullptr;
  c->ops = &kCallbackOps;
  c->host = host;
  c->refs = 1;
  return c;
}

// ---- Host ----

VokHost* vok_host_new(VokLibraryFactory factory, VokAllocator* outer) {
  auto* h = new VokHost{};
  h->new_library = factory;
  h->alloc = vok_allocator_new(0, 0, outer, 0);
  h->keys = h->alloc ? regkey_table_new() : nullptr;
  h->callback = h->keys ? vok_callback_new(h) : nullptr;
  h->registry = h->callback ? vok_registry_new(h->alloc, h->callback, h->keys) : nullptr;
  if (!h->registry) {
    vok_host_free(h);
    return nullptr;
  }
  return h;
}

void vok_host_free(VokHost* h) {
  if (!h) return;
  if (h->registry) h->registry->ops->unk.release(vok_iface(h->registry));
  vok_class_table_free(h->classes);
  for (VokLibrary* lib : h->libraries) vok_unk_release(vok_iface(lib));
  if (h->callback) vok_unk_release(vok_iface(h->callback));
  regkey_table_free(h->keys);
  if (h->alloc) vok_allocator_release(h->alloc);
  delete h;
}
