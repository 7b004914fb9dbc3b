// Preloaded into the program by the hostile walk: a keyring whose writes take a while, as one on a busy
// session bus or a slow disk may. Each store and each removal waits 800 ms before it reaches the keyring, so
// that a token the program began to store just before its end is still being written when it ends.
#include <libsecret/secret.h>
#include <stdarg.h>
#include <unistd.h>

// The attributes of a call, once the keyring's delay has passed; null when they are not the schema's.
static GHashTable* after_a_while(const SecretSchema* schema, va_list va) {
  GHashTable* attributes = secret_attributes_buildv(schema, va);
  usleep(800 * 1000);
  return attributes;
}

gboolean secret_password_store_sync(const SecretSchema* schema, const gchar* collection, const gchar* label,
                                    const gchar* password, GCancellable* cancellable, GError** error, ...) {
  va_list va;
  va_start(va, error);
  GHashTable* attributes = after_a_while(schema, va);
  va_end(va);
  gboolean ok = attributes && secret_password_storev_sync(schema, attributes, collection, label, password, cancellable, error);
  if (attributes) g_hash_table_unref(attributes);
  return ok;
}

gboolean secret_password_clear_sync(const SecretSchema* schema, GCancellable* cancellable, GError** error, ...) {
  va_list va;
  va_start(va, error);
  GHashTable* attributes = after_a_while(schema, va);
  va_end(va);
  gboolean ok = attributes && secret_password_clearv_sync(schema, attributes, cancellable, error);
  if (attributes) g_hash_table_unref(attributes);
  return ok;
}
