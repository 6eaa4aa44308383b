// The argument keys of every command of the core and of every plugin call the page makes, in the
// order the core declares them. The typed calls in this folder are checked against this table by
// the compiler, and a test of the core holds the table against the core's own declarations: a
// command or key renamed on either side fails there. Keep the layout `name: ["key", ...]`.

export const COMMAND_KEYS = {
  acknowledge_channel: ["channel", "bytes"],
  attach_channel: ["beeId", "channel"],
  check_gitignore_quab: ["dir"],
  close_channel: ["channel"],
  close_splashscreen: [],
  copy_file_to_temp: ["sourcePath"],
  copy_image_to_clipboard: ["path"],
  create_quab_config: ["path", "configYaml"],
  detect_project_stack: ["dir"],
  filter_channel: ["channel", "queriesOnly"],
  get_bee_status: ["beeId"],
  get_codex_mcp_status: [],
  get_gemini_mcp_status: [],
  get_gemini_telemetry_enabled: [],
  get_git_branch: ["dir"],
  get_git_branches: ["dir"],
  get_git_changes: ["dir"],
  get_git_remote_url: ["dir"],
  get_queen_mcp_status: [],
  get_user_shell: [],
  kill_bee: ["beeId"],
  list_bees: [],
  list_project_images: ["dir"],
  load_quab_config: ["path"],
  load_settings: [],
  open_in_editor: ["path", "editor"],
  read_clipboard_image: [],
  read_clipboard_text: [],
  read_image_base64: ["path"],
  read_primary_selection: [],
  resize_pty: ["beeId", "cols", "rows"],
  restart_bee: ["beeId", "name", "config", "interactive", "channel", "projectDir"],
  reveal_in_finder: ["path"],
  save_clipboard_image: ["data", "extension"],
  save_settings: ["json"],
  set_claude_hook: ["enabled"],
  set_codex_mcp: ["enabled", "port"],
  set_gemini_mcp: ["enabled", "port"],
  set_gemini_telemetry_enabled: ["enabled"],
  set_gitignore_quab: ["dir", "ignore"],
  set_queen_mcp: ["enabled", "port"],
  set_token_tracking_enabled: ["enabled"],
  spawn_bee: ["beeId", "name", "config", "interactive", "channel", "projectDir", "separator"],
  switch_git_branch: ["dir", "branch"],
  write_primary_selection: ["text"],
  write_pty: ["beeId", "data"],
} as const;

export const PLUGIN_KEYS = {
  "plugin:dialog|message": ["message", "title", "kind", "buttons", "yesButtonLabel", "noButtonLabel"],
  "plugin:dialog|open": ["title", "directory", "multiple", "defaultPath", "filters"],
  "plugin:event|emit": ["event", "payload"],
  "plugin:notification|is_permission_granted": [],
  "plugin:notification|notify": ["title", "body"],
  "plugin:notification|request_permission": [],
  "plugin:process|restart": [],
  "plugin:shell|open": ["path"],
  "plugin:updater|check": [],
  "plugin:updater|download_and_install": ["rid"],
  "plugin:window|internal_toggle_maximize": [],
  "plugin:window|set_theme": ["theme"],
  "plugin:window|set_title": ["title"],
  "plugin:window|start_dragging": [],
} as const;

export type CommandName = keyof typeof COMMAND_KEYS;
export type PluginCallName = keyof typeof PLUGIN_KEYS;
export type CallName = CommandName | PluginCallName;

/** The argument keys the table gives a call. */
export type TableKeys<N extends CallName> = N extends CommandName
  ? (typeof COMMAND_KEYS)[N][number]
  : N extends PluginCallName
    ? (typeof PLUGIN_KEYS)[N][number]
    : never;
