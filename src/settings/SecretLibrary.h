#pragma once
// libsecret, opened when a secret is first stored or looked up rather than when the program
// starts: it brings GIO and GObject, whose set-up costs the window's start more than its own
// widgets. Only the types and constants of <libsecret/secret.h> are used at build time.
#include <libsecret/secret.h>

namespace rudiv {

struct SecretLibrary {
  gboolean (*password_store_sync)(const SecretSchema* schema, const gchar* collection,
                                  const gchar* label, const gchar* password,
                                  GCancellable* cancellable, GError** error, ...);
  gchar* (*password_lookup_sync)(const SecretSchema* schema, GCancellable* cancellable,
                                 GError** error, ...);
  gboolean (*password_clear_sync)(const SecretSchema* schema, GCancellable* cancellable,
                                  GError** error, ...);
  void (*password_free)(gchar* password);
  void (*error_free)(GError* error);
};

// The loaded library, or nullptr when it is not installed (then there is no secret service to
// use). Loaded once; safe to call from any thread.
const SecretLibrary* Secret();

}  // namespace rudiv
