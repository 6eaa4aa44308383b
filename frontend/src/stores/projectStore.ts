// The open projects, their sidebar order and which one is active. Removing a project leaves its
// bees alone: whoever removes it decides what happens to them.

import { create } from "zustand";
import type { QuabConfig } from "../types/quab";

export interface ProjectRecord {
  id: string;
  name: string;
  /** Project folder. */
  path: string;
  /** Path of its quab.yml; empty for the synthetic "Queen" project. */
  configPath: string;
  config: QuabConfig;
}

interface ProjectState {
  projects: Map<string, ProjectRecord>;
  projectOrder: string[];
  activeProjectId: string | null;
  /** Project files a workspace lists that could not be opened, with the core's reason, by path. */
  missingProjects: Map<string, string>;
  markProjectMissing: (configPath: string, reason: string) => void;
  clearProjectMissing: (configPath: string) => void;
  addProject: (project: ProjectRecord) => void;
  removeProject: (id: string) => void;
  setActiveProject: (id: string | null) => void;
  updateProjectConfig: (id: string, config: QuabConfig) => void;
  reorderProjects: (from: number, to: number) => void;
  activeProject: () => ProjectRecord | null;
}

export const useProjectStore = create<ProjectState>()((set, get) => ({
  projects: new Map(),
  projectOrder: [],
  activeProjectId: null,
  missingProjects: new Map(),

  markProjectMissing: (configPath, reason) =>
    set((s) => {
      if (s.missingProjects.get(configPath) === reason) return s;
      return { missingProjects: new Map(s.missingProjects).set(configPath, reason) };
    }),

  clearProjectMissing: (configPath) =>
    set((s) => {
      if (!s.missingProjects.has(configPath)) return s;
      const missingProjects = new Map(s.missingProjects);
      missingProjects.delete(configPath);
      return { missingProjects };
    }),

  addProject: (project) =>
    set((s) => {
      const projects = new Map(s.projects);
      projects.set(project.id, project);
      const projectOrder = s.projectOrder.includes(project.id) ? s.projectOrder : [...s.projectOrder, project.id];
      return { projects, projectOrder, activeProjectId: s.activeProjectId ?? project.id };
    }),

  removeProject: (id) =>
    set((s) => {
      const projects = new Map(s.projects);
      projects.delete(id);
      const projectOrder = s.projectOrder.filter((p) => p !== id);
      const activeProjectId = s.activeProjectId === id ? (projectOrder[0] ?? null) : s.activeProjectId;
      return { projects, projectOrder, activeProjectId };
    }),

  setActiveProject: (id) => set({ activeProjectId: id }),

  updateProjectConfig: (id, config) =>
    set((s) => {
      const project = s.projects.get(id);
      if (!project) return s;
      const projects = new Map(s.projects);
      projects.set(id, { ...project, config });
      return { projects };
    }),

  reorderProjects: (from, to) =>
    set((s) => {
      if (from < 0 || from >= s.projectOrder.length) return s;
      const projectOrder = [...s.projectOrder];
      const [moved] = projectOrder.splice(from, 1);
      projectOrder.splice(to, 0, moved);
      return { projectOrder };
    }),

  activeProject: () => {
    const { projects, activeProjectId } = get();
    return activeProjectId === null ? null : (projects.get(activeProjectId) ?? null);
  },
}));
